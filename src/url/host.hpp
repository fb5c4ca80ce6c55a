#pragma once
// The host parser of the URL standard; yields the serialised host.

#include <optional>
#include <string>
#include <string_view>

namespace halvex::url_detail {

// `opaque` for hosts of non-special schemes. None on failure.
std::optional<std::string> parse_host(std::string_view input, bool opaque);

}  // namespace halvex::url_detail
