/*
 * Turns bytes into percent-encoded text and back, for the URL parser and the form functions. One
 * test decides, from the set the caller names, whether a byte is written as it stands or as "%XX",
 * and the encoders build on that test. Decoding takes no set and passes malformed escapes through
 * unchanged. No state is kept between calls.
 */
#include "url/percent_encoding.hpp"

namespace halvex::url_detail {

bool in_encode_set(unsigned char b, EncodeSet set)
{
    // Each set is the one before it plus a few characters.
    if (b < 0x20 || b > 0x7e) return true;
    if (set == EncodeSet::C0Control) return false;
    // Answered apart because it has the backtick but not "#", while the query sets below have "#"
    // without the backtick.
    if (set == EncodeSet::Fragment) return b == ' ' || b == '"' || b == '<' || b == '>' || b == '`';
    if (b == ' ' || b == '"' || b == '#' || b == '<' || b == '>') return true;
    if (set == EncodeSet::Query) return false;
    if (set == EncodeSet::SpecialQuery) return b == '\'';
    if (b == '?' || b == '^' || b == '`' || b == '{' || b == '}') return true;
    if (set == EncodeSet::Path) return false;
    if (b == '/' || b == ':' || b == ';' || b == '=' || b == '@' || (b >= '[' && b <= '^') || b == '|') return true;
    if (set == EncodeSet::Userinfo) return false;
    // "%" joins here, so the sets above leave existing escapes alone.
    if ((b >= '$' && b <= '&') || b == '+' || b == ',') return true;
    if (set == EncodeSet::Component) return false;
    return b == '!' || (b >= '\'' && b <= ')') || b == '~';
}

void append_encoded(std::string& out, unsigned char b, EncodeSet set, bool space_as_plus)
{
    static constexpr char hex[] = "0123456789ABCDEF";
    // Tested before the set, which would turn the space into "%20".
    if (space_as_plus && b == ' ') {
        out += '+';
    } else if (in_encode_set(b, set)) {
        out += '%';
        out += hex[b >> 4];
        out += hex[b & 15];
    } else {
        out += static_cast<char>(b);
    }
}

std::string percent_encode(std::string_view bytes, EncodeSet set, bool space_as_plus)
{
    std::string out;
    out.reserve(bytes.size());
    for (char c : bytes)
        append_encoded(out, static_cast<unsigned char>(c), set, space_as_plus);
    return out;
}

int hex_value(char c)
{
    if (is_ascii_digit(c)) return c - '0';
    c = ascii_lower(c);
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

std::string percent_decode(std::string_view bytes)
{
    std::string out;
    out.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // Needs two hex digits after the "%": "%4A" gives 4 * 16 + 10 = 74, "J", while "100%"
        // passes unchanged.
        if (bytes[i] == '%' && i + 2 < bytes.size() && is_ascii_hex(bytes[i + 1]) && is_ascii_hex(bytes[i + 2])) {
            out += static_cast<char>(hex_value(bytes[i + 1]) * 16 + hex_value(bytes[i + 2]));
            i += 2;
        } else {
            out += bytes[i];
        }
    }
    return out;
}

}  // namespace halvex::url_detail
