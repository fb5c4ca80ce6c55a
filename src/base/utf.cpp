/*
 * Converts between UTF-8, UTF-16 and single scalar values. UTF-8 input goes through decode_utf8,
 * which reports a malformed sequence and still moves on, so each loop here ends and can choose
 * between giving up and writing U+FFFD. UTF-8 output goes through append_utf8.
 */
#include "base/utf.hpp"

#include <cstdint>

namespace halvex {
namespace {

constexpr char32_t replacement_character = 0xFFFD;

}  // namespace

// The caller must ensure i < text.size(), because the first byte is read without a check.
std::optional<char32_t> decode_utf8(std::string_view text, std::size_t& i)
{
    auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    unsigned char b0 = byte(i);
    if (b0 < 0x80) {
        ++i;
        return b0;
    }
    int len;
    char32_t cp;
    // These bounds apply to the second byte alone; later bytes take the full range 0x80 to 0xBF.
    // Narrowing them refuses overlong forms after E0 and F0, surrogates after ED, and values above
    // U+10FFFF after F4.
    unsigned char lo = 0x80, hi = 0xBF;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        len = 2;
        cp = b0 & 0x1F;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        len = 3;
        cp = b0 & 0x0F;
        if (b0 == 0xE0) lo = 0xA0;
        if (b0 == 0xED) hi = 0x9F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        len = 4;
        cp = b0 & 0x07;
        if (b0 == 0xF0) lo = 0x90;
        if (b0 == 0xF4) hi = 0x8F;
    } else {
        ++i;
        return std::nullopt;
    }
    std::size_t k = i + 1;
    for (int n = 1; n < len; ++n, ++k) {
        if (k >= text.size()) {
            i = k;
            return std::nullopt;
        }
        unsigned char b = byte(k);
        unsigned char min = n == 1 ? lo : 0x80, max = n == 1 ? hi : 0xBF;
        if (b < min || b > max) {
            // The offending byte is not consumed, as it may start a sequence of its own: E2 82 41
            // fails once with i on 41, and the next call returns "A".
            i = k;
            return std::nullopt;
        }
        // Each following byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
        cp = (cp << 6) | (b & 0x3F);
    }
    i = k;
    return cp;
}

// Takes the value as given, with no check for surrogates or for the upper limit; the callers here
// pass scalar values.
void append_utf8(std::string& out, char32_t cp)
{
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

namespace {

template <bool Lossy> std::optional<std::string> utf16_to_utf8_impl(std::u16string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t u = text[i];
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            // A pair gives 0x10000 plus ten bits from each half: D83D DE00 is 0x10000 + 0xF400 +
            // 0x200 = 0x1F600. The extra step of i then skips the low half.
            append_utf8(out, 0x10000 + ((u - 0xD800) << 10) + (text[i + 1] - 0xDC00));
            ++i;
        } else if (u >= 0xD800 && u <= 0xDFFF) {
            if (!Lossy) return std::nullopt;
            append_utf8(out, replacement_character);
        } else {
            append_utf8(out, u);
        }
    }
    return out;
}

}  // namespace

bool is_valid_utf8(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size())
        if (!decode_utf8(text, i)) return false;
    return true;
}

std::optional<std::u16string> utf8_to_utf16(std::string_view text)
{
    std::u16string out;
    // Enough for the whole result, since no sequence yields more UTF-16 units than it has bytes.
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        auto cp = decode_utf8(text, i);
        if (!cp) return std::nullopt;
        if (*cp >= 0x10000) {
            // At most 0xFFFFF is left, which is 20 bits, so each half gets ten and stays within
            // its surrogate range.
            char32_t v = *cp - 0x10000;
            out += static_cast<char16_t>(0xD800 + (v >> 10));
            out += static_cast<char16_t>(0xDC00 + (v & 0x3FF));
        } else {
            out += static_cast<char16_t>(*cp);
        }
    }
    return out;
}

std::optional<std::string> utf16_to_utf8(std::u16string_view text)
{
    return utf16_to_utf8_impl<false>(text);
}

std::string utf16_to_utf8_lossy(std::u16string_view text)
{
    // The lossy form has no path that returns nullopt, so the dereference needs no check.
    return *utf16_to_utf8_impl<true>(text);
}

std::string utf8_lossy(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        auto cp = decode_utf8(text, i);
        append_utf8(out, cp ? *cp : replacement_character);
    }
    return out;
}

bool is_white_space(char32_t c)
{
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680
        || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

}  // namespace halvex
