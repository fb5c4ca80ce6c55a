// Win32: the system's invariant-locale case mapping and character types.

#include "platform/text.hpp"

#include "text/utf.hpp"

#include <windows.h>

namespace halvex::platform {

std::string unicode_lower(std::string_view utf8)
{
    std::u16string wide = *utf8_to_utf16(utf8_lossy(utf8)); // lossy input always converts
    if (wide.empty()) return {};
    auto* src = reinterpret_cast<const wchar_t*>(wide.data());
    int n = LCMapStringEx(
        LOCALE_NAME_INVARIANT, LCMAP_LOWERCASE, src, static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr, 0);
    if (n <= 0) return utf16_to_utf8_lossy(wide);
    std::u16string lower(static_cast<std::size_t>(n), u'\0');
    n = LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_LOWERCASE, src, static_cast<int>(wide.size()),
        reinterpret_cast<wchar_t*>(lower.data()), n, nullptr, nullptr, 0);
    if (n <= 0) return utf16_to_utf8_lossy(wide);
    lower.resize(static_cast<std::size_t>(n));
    return utf16_to_utf8_lossy(lower);
}

bool is_unicode_letter_or_digit(char32_t c)
{
    wchar_t units[2];
    int count = 1;
    if (c >= 0x10000) {
        units[0] = static_cast<wchar_t>(0xD800 + ((c - 0x10000) >> 10));
        units[1] = static_cast<wchar_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
        count = 2;
    } else {
        units[0] = static_cast<wchar_t>(c);
    }
    WORD types[2] = { 0, 0 };
    if (!GetStringTypeW(CT_CTYPE1, units, count, types)) return false;
    return types[0] & (C1_ALPHA | C1_DIGIT);
}

} // namespace halvex::platform
