#pragma once
// Percent-encoding sets and helpers of the URL standard, over UTF-8 bytes.

#include <string>
#include <string_view>

namespace halvex::url_detail {

enum class EncodeSet {
    C0Control,
    Fragment,
    Query,
    SpecialQuery,
    Path,
    Userinfo,
    Component,
    FormUrlencoded,
};

bool in_encode_set(unsigned char byte, EncodeSet set);
// Appends the byte, percent-encoded when it is in the set (upper-case hex).
void append_encoded(std::string& out, unsigned char byte, EncodeSet set, bool space_as_plus = false);
std::string percent_encode(std::string_view bytes, EncodeSet set, bool space_as_plus = false);
std::string percent_decode(std::string_view bytes);

inline bool is_ascii_digit(char c)
{
    return c >= '0' && c <= '9';
}
inline bool is_ascii_hex(char c)
{
    return is_ascii_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
inline bool is_ascii_alpha(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
inline char ascii_lower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
}
int hex_value(char c);

}  // namespace halvex::url_detail
