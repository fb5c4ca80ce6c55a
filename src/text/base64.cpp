#include "text/base64.hpp"

#include <array>
#include <cstdint>

namespace halvex {
namespace {

constexpr char standard_alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr char url_alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

using Reverse = std::array<std::int8_t, 256>;

// Maps each byte to its six-bit value, with -1 for bytes outside the alphabet; 'A' gives 0 and the
// last symbol gives 63. The index goes through unsigned char so that it can't be negative.
constexpr Reverse make_reverse(const char* alphabet)
{
    Reverse r {};
    r.fill(-1);
    for (int i = 0; i < 64; ++i)
        r[static_cast<unsigned char>(alphabet[i])] = static_cast<std::int8_t>(i);
    return r;
}

constexpr Reverse standard_reverse = make_reverse(standard_alphabet);
constexpr Reverse url_reverse = make_reverse(url_alphabet);

std::string invalid_last_symbol(std::string_view text, std::size_t offset)
{
    return "Invalid last symbol " + std::to_string(static_cast<unsigned char>(text[offset])) + ", offset "
        + std::to_string(offset) + ".";
}

std::string invalid_symbol(unsigned char c, std::size_t offset)
{
    return "Invalid symbol " + std::to_string(c) + ", offset " + std::to_string(offset) + ".";
}

// Packs three bytes into 24 bits and cuts them into four symbols. One or two bytes left over yield
// two or three symbols: "f" (0x66) becomes 0x660000, whose top groups 25 and 32 give "Zg", then
// "==" when padded.
std::string encode(std::string_view bytes, const char* alphabet, bool padded)
{
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    // Without the step through unsigned char, a byte from 0x80 up could be sign-extended and
    // overwrite its neighbours in the OR.
    auto at = [&](std::size_t k) { return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[k])); };
    for (; i + 3 <= bytes.size(); i += 3) {
        std::uint32_t v = at(i) << 16 | at(i + 1) << 8 | at(i + 2);
        out += alphabet[v >> 18 & 63];
        out += alphabet[v >> 12 & 63];
        out += alphabet[v >> 6 & 63];
        out += alphabet[v & 63];
    }
    std::size_t rest = bytes.size() - i;
    if (rest == 0) return out;
    std::uint32_t v = at(i) << 16 | (rest == 2 ? at(i + 1) << 8 : 0);
    out += alphabet[v >> 18 & 63];
    out += alphabet[v >> 12 & 63];
    if (rest == 2) out += alphabet[v >> 6 & 63];
    if (padded) out.append(3 - rest, '=');
    return out;
}

}  // namespace

std::string base64_encode(std::string_view bytes)
{
    return encode(bytes, standard_alphabet, true);
}

std::string base64url_encode_unpadded(std::string_view bytes)
{
    return encode(bytes, url_alphabet, false);
}

IoResult<std::string> base64_decode_strict(std::string_view text)
{
    if (text.size() % 4 != 0) {
        // Say which symbol is at fault when there is one; else the length.
        for (std::size_t k = 0; k < text.size(); ++k) {
            unsigned char c = static_cast<unsigned char>(text[k]);
            if (standard_reverse[c] < 0 && c != '=') return invalid_data(invalid_symbol(c, k));
        }
        return invalid_data("Invalid input length.");
    }
    std::string out;
    out.reserve(text.size() / 4 * 3);
    for (std::size_t i = 0; i < text.size(); i += 4) {
        bool last = i + 4 == text.size();
        int pad = 0;
        std::uint32_t v = 0;
        for (std::size_t k = 0; k < 4; ++k) {
            unsigned char c = static_cast<unsigned char>(text[i + k]);
            if (c == '=') {
                // Padding only at the end of the last quantum, at most two.
                if (!last || k < 2) return invalid_data(invalid_symbol(c, i + k));
                ++pad;
                v <<= 6;
                continue;
            }
            if (pad > 0) return invalid_data(invalid_symbol(c, i + k));  // data after padding
            if (standard_reverse[c] < 0) return invalid_data(invalid_symbol(c, i + k));
            v = v << 6 | static_cast<std::uint32_t>(standard_reverse[c]);
        }
        if (pad == 2 && (v & 0xFFFF) != 0) return invalid_data(invalid_last_symbol(text, i + 1));
        if (pad == 1 && (v & 0xFF) != 0) return invalid_data(invalid_last_symbol(text, i + 2));
        out += static_cast<char>(v >> 16 & 0xFF);
        if (pad < 2) out += static_cast<char>(v >> 8 & 0xFF);
        if (pad < 1) out += static_cast<char>(v & 0xFF);
    }
    return out;
}

IoResult<std::string> base64url_decode_unpadded(std::string_view text)
{
    if (text.size() % 4 == 1) return invalid_data("Invalid input length.");
    auto first_invalid = [&](std::size_t from) {
        while (url_reverse[static_cast<unsigned char>(text[from])] >= 0)
            ++from;
        return invalid_data(invalid_symbol(static_cast<unsigned char>(text[from]), from));
    };
    std::string out(text.size() / 4 * 3 + (text.size() % 4 == 0 ? 0 : text.size() % 4 - 1), '\0');
    auto symbol = [&](std::size_t k) { return url_reverse[static_cast<unsigned char>(text[k])]; };
    // Whole quanta of four symbols, three bytes each: an invalid symbol makes
    // one of the four negative.
    std::size_t i = 0, o = 0;
    for (; i + 4 <= text.size(); i += 4, o += 3) {
        std::int32_t a = symbol(i), b = symbol(i + 1), c = symbol(i + 2), d = symbol(i + 3);
        if ((a | b | c | d) < 0) return first_invalid(i);
        std::uint32_t v = static_cast<std::uint32_t>(a << 18 | b << 12 | c << 6 | d);
        out[o] = static_cast<char>(v >> 16);
        out[o + 1] = static_cast<char>(v >> 8 & 0xFF);
        out[o + 2] = static_cast<char>(v & 0xFF);
    }
    // Two or three symbols left: one or two bytes, and the bits of the last
    // symbol that carry no byte must be zero.
    std::size_t rest = text.size() - i;
    if (rest == 0) return out;
    std::uint32_t v = 0;
    for (std::size_t k = 0; k < rest; ++k) {
        if (symbol(i + k) < 0) return first_invalid(i + k);
        v = v << 6 | static_cast<std::uint32_t>(symbol(i + k));
    }
    std::uint32_t spare = rest == 2 ? 4 : 2;
    if ((v & ((1u << spare) - 1)) != 0) return invalid_data(invalid_last_symbol(text, text.size() - 1));
    v >>= spare;
    if (rest == 2) {
        out[o] = static_cast<char>(v);
    } else {
        out[o] = static_cast<char>(v >> 8);
        out[o + 1] = static_cast<char>(v & 0xFF);
    }
    return out;
}

}  // namespace halvex
