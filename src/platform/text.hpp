#pragma once
// Unicode character facts from the system's own tables: letters and digits.

namespace halvex::platform {

// Whether a code point is a letter or a digit in the Unicode sense.
bool is_unicode_letter_or_digit(char32_t c);

}  // namespace halvex::platform
