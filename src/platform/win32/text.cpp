// Win32: the system's character types.

#include "platform/text.hpp"

#include <windows.h>

namespace halvex::platform {

bool is_unicode_letter_or_digit(char32_t c)
{
    wchar_t units[2];
    int count = 1;
    if (c >= 0x10000) {
        // Characters past 0xFFFF take two UTF-16 units: U+1D400 leaves 0xD400 after the
        // subtraction, which gives 0xD835 and 0xDC00.
        units[0] = static_cast<wchar_t>(0xD800 + ((c - 0x10000) >> 10));
        units[1] = static_cast<wchar_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
        count = 2;
    } else {
        units[0] = static_cast<wchar_t>(c);
    }
    WORD types[2] = { 0, 0 };
    // A failed lookup counts as neither letter nor digit.
    if (!GetStringTypeW(CT_CTYPE1, units, count, types)) return false;
    return types[0] & (C1_ALPHA | C1_DIGIT);
}

}  // namespace halvex::platform
