#pragma once
// Unicode character facts the core cannot answer itself: lower case and
// letters/digits, from the system's own Unicode tables.

#include <string>
#include <string_view>

namespace halvex::platform {

// The UTF-8 text with every character mapped to its Unicode lower case
// (one-to-one mappings); invalid sequences become U+FFFD first.
std::string unicode_lower(std::string_view utf8);

// Whether a code point is a letter or a digit in the Unicode sense.
bool is_unicode_letter_or_digit(char32_t c);

} // namespace halvex::platform
