/*
 * The text goes to libsodium in a single call, and only when that call refuses it is the text
 * walked a second time to word the reason. The walk assumes a refusal: given valid text it would
 * still name a fault. Its alphabet and line-break rules therefore have to stay in step with the
 * variant and ignore list passed to libsodium.
 */
#include "crypto/base64.hpp"

#include <sodium.h>

namespace halvex::crypto {
namespace {

constexpr std::string_view pem_line_breaks = "\r\n";

bool in_alphabet(char c, Base64Variant variant)
{
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
    if (variant == Base64Variant::UrlSafeUnpadded) return c == '-' || c == '_';
    return c == '+' || c == '/';
}

std::string describe_byte(char c)
{
    // The unsigned cast keeps bytes from 0x80 up from turning negative, which would break both the
    // range test and the digit index. A space comes out as "byte 0x20".
    auto b = static_cast<unsigned char>(c);
    if (b >= 0x21 && b <= 0x7e) return std::string("'") + c + "'";
    constexpr char digits[] = "0123456789abcdef";
    return std::string("byte 0x") + digits[b >> 4] + digits[b & 15];
}

// libsodium only says "no"; find what a person would want to know.
std::string describe_fault(std::string_view text, Base64Variant variant)
{
    std::size_t symbols = 0;
    std::size_t i = 0;
    for (; i < text.size(); ++i) {
        char c = text[i];
        if (in_alphabet(c, variant)) {
            ++symbols;
            continue;
        }
        if (variant == Base64Variant::Padded && pem_line_breaks.find(c) != std::string_view::npos) continue;
        if (variant == Base64Variant::Padded && c == '=') break;
        return "unexpected character " + describe_byte(c) + " at offset " + std::to_string(i);
    }
    // The walk stopped at the first "=" or at the end. "AAAA=" has 4 symbols and stops at offset
    // 4, so the padding is unexpected; "AAA" ends after 3, so it is missing.
    if (variant == Base64Variant::Padded) {
        if (symbols % 4 == 0 && i < text.size()) return "unexpected padding at offset " + std::to_string(i);
        if (symbols % 4 != 0 && i == text.size()) return "missing padding";
        if (symbols % 4 == 1) return "truncated input";
        return "bad padding or non-zero trailing bits";
    }
    if (symbols % 4 == 1) return "truncated input (a lone final character)";
    return "non-zero trailing bits";
}

} // namespace

std::expected<Bytes, std::string> base64_decode(std::string_view text, Base64Variant variant)
{
    // Three bytes for each full group of four, plus three for a partial one: 6 characters get 6
    // bytes where 4 are needed. The surplus is cut off after decoding.
    Bytes out(text.size() / 4 * 3 + 3);
    std::size_t length = 0;
    int sodium_variant
        = variant == Base64Variant::Padded ? sodium_base64_VARIANT_ORIGINAL : sodium_base64_VARIANT_URLSAFE_NO_PADDING;
    // The line breaks of a PEM body are skipped; an unpadded field takes none.
    const char* ignore = variant == Base64Variant::Padded ? "\r\n" : nullptr;
    // A null end pointer makes libsodium refuse any unconsumed input.
    if (sodium_base642bin(out.data(), out.size(), text.data(), text.size(), ignore, &length, nullptr, sodium_variant)
        != 0)
        return std::unexpected(describe_fault(text, variant));
    out.resize(length);
    return out;
}

} // namespace halvex::crypto
