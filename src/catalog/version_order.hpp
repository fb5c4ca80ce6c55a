#pragma once
// The one total order of version texts: dotted numeric parts, a pre-release
// after the first "-" below its release, build metadata after "+" ignored.

#include <compare>
#include <optional>
#include <string_view>

namespace halvex {

struct SplitVersion {
    std::string_view core;
    std::optional<std::string_view> pre_release;  // present (maybe empty) when there was a "-"
};

SplitVersion split_version(std::string_view version);
// Two numbers by value; a number below any other pre-release part; in a core,
// a number against any other part as "0" would be, byte for byte; any other
// pair byte for byte.
std::strong_ordering compare_version_part(std::string_view a, std::string_view b, bool pre_release);
std::strong_ordering compare_versions(std::string_view a, std::string_view b);

}  // namespace halvex
