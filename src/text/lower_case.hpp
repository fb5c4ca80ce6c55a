#pragma once
// Full Unicode lower-casing (the mapping of one character to one or more,
// and the final-sigma rule), independent of locale and platform.

#include <string>
#include <string_view>

namespace halvex {

// Malformed UTF-8 sequences are kept as they are.
std::string unicode_lower(std::string_view text);

}  // namespace halvex
