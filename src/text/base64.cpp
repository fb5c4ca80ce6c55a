#include "text/base64.hpp"

#include <array>
#include <cstdint>

namespace halvex {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

constexpr std::array<std::int8_t, 256> make_reverse()
{
    std::array<std::int8_t, 256> r{};
    r.fill(-1);
    for (int i = 0; i < 64; ++i) r[static_cast<unsigned char>(kAlphabet[i])] = static_cast<std::int8_t>(i);
    return r;
}

constexpr auto kReverse = make_reverse();

std::string invalid_symbol(unsigned char c, std::size_t offset)
{
    return "Invalid symbol " + std::to_string(c) + ", offset " + std::to_string(offset) + ".";
}

}  // namespace

std::string base64_encode(std::string_view bytes)
{
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    auto at = [&](std::size_t k) { return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[k])); };
    for (; i + 3 <= bytes.size(); i += 3) {
        std::uint32_t v = at(i) << 16 | at(i + 1) << 8 | at(i + 2);
        out += kAlphabet[v >> 18 & 63];
        out += kAlphabet[v >> 12 & 63];
        out += kAlphabet[v >> 6 & 63];
        out += kAlphabet[v & 63];
    }
    std::size_t rest = bytes.size() - i;
    if (rest == 1) {
        std::uint32_t v = at(i) << 16;
        out += kAlphabet[v >> 18 & 63];
        out += kAlphabet[v >> 12 & 63];
        out += "==";
    } else if (rest == 2) {
        std::uint32_t v = at(i) << 16 | at(i + 1) << 8;
        out += kAlphabet[v >> 18 & 63];
        out += kAlphabet[v >> 12 & 63];
        out += kAlphabet[v >> 6 & 63];
        out += '=';
    }
    return out;
}

std::expected<std::string, std::string> base64_decode_strict(std::string_view text)
{
    if (text.size() % 4 != 0) {
        // Say which symbol is at fault when there is one; else the length.
        for (std::size_t k = 0; k < text.size(); ++k) {
            unsigned char c = static_cast<unsigned char>(text[k]);
            if (kReverse[c] < 0 && c != '=') return std::unexpected(invalid_symbol(c, k));
        }
        return std::unexpected("Invalid input length.");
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
                if (!last || k < 2) return std::unexpected(invalid_symbol(c, i + k));
                ++pad;
                v <<= 6;
                continue;
            }
            if (pad > 0) return std::unexpected(invalid_symbol(c, i + k));  // data after padding
            if (kReverse[c] < 0) return std::unexpected(invalid_symbol(c, i + k));
            v = v << 6 | static_cast<std::uint32_t>(kReverse[c]);
        }
        if (pad == 2 && (v & 0xFFFF) != 0)
            return std::unexpected("Invalid last symbol " + std::to_string(static_cast<unsigned char>(text[i + 1])) +
                                   ", offset " + std::to_string(i + 1) + ".");
        if (pad == 1 && (v & 0xFF) != 0)
            return std::unexpected("Invalid last symbol " + std::to_string(static_cast<unsigned char>(text[i + 2])) +
                                   ", offset " + std::to_string(i + 2) + ".");
        out += static_cast<char>(v >> 16 & 0xFF);
        if (pad < 2) out += static_cast<char>(v >> 8 & 0xFF);
        if (pad < 1) out += static_cast<char>(v & 0xFF);
    }
    return out;
}

}  // namespace halvex
