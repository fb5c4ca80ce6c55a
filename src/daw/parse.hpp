#pragma once
// Text rules of host detection: match keys, versions in names, and the few
// fields read from property lists and desktop entries.

#include <compare>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace halvex {

struct HostVersion {
    std::uint32_t major = 0, minor = 0, patch = 0;

    auto operator<=>(const HostVersion&) const = default;
};

// Lower case with spaces, "-", "." and "_" removed.
std::string host_match_key(std::string_view text);
std::optional<HostVersion> version_from_text(std::string_view text);
std::optional<std::string> plist_string_value(std::string_view text, std::string_view key);
// The program of a desktop entry's Exec value; empty when there is none.
std::filesystem::path desktop_exec_program(std::string_view exec);

std::string_view trim_white(std::string_view text);

}  // namespace halvex
