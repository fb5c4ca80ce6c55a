// POSIX: the case and class tables of the C.UTF-8 locale, used through
// towlower_l/iswalnum_l so that the process locale stays untouched.

#include "platform/text.hpp"

#include "text/utf.hpp"

#include <locale.h>
#include <wctype.h>

namespace halvex::platform {
namespace {

locale_t utf8_locale()
{
    static locale_t loc = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
    return loc;
}

std::u32string to_code_points(std::string_view utf8)
{
    auto wide = utf8_to_utf16(utf8_lossy(utf8));
    std::u32string out;
    const std::u16string& s = *wide; // lossy input always converts
    for (std::size_t i = 0; i < s.size(); ++i) {
        char32_t c = s[i];
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < s.size()) {
            c = 0x10000 + ((c - 0xD800) << 10) + (s[i + 1] - 0xDC00);
            ++i;
        }
        out.push_back(c);
    }
    return out;
}

void append_utf8(std::string& out, char32_t c)
{
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

} // namespace

std::string unicode_lower(std::string_view utf8)
{
    locale_t loc = utf8_locale();
    std::string out;
    for (char32_t c : to_code_points(utf8)) {
        char32_t lower = c;
        if (c < 0x80)
            lower = (c >= 'A' && c <= 'Z') ? c + 32 : c;
        else if (loc)
            lower = static_cast<char32_t>(towlower_l(static_cast<wint_t>(c), loc));
        append_utf8(out, lower);
    }
    return out;
}

bool is_unicode_letter_or_digit(char32_t c)
{
    if (c < 0x80) return (c >= '0' && c <= '9') || ((c | 32) >= 'a' && (c | 32) <= 'z');
    locale_t loc = utf8_locale();
    return loc && iswalnum_l(static_cast<wint_t>(c), loc);
}

} // namespace halvex::platform
