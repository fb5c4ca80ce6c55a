// POSIX: the character classes of the C.UTF-8 locale, used through
// iswalnum_l so that the process locale stays untouched.

#include "platform/text.hpp"

#include <locale.h>
#include <wctype.h>

namespace halvex::platform {

bool is_unicode_letter_or_digit(char32_t c)
{
    if (c < 0x80) return (c >= '0' && c <= '9') || ((c | 32) >= 'a' && (c | 32) <= 'z');
    static locale_t loc = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
    return loc && iswalnum_l(static_cast<wint_t>(c), loc);
}

}  // namespace halvex::platform
