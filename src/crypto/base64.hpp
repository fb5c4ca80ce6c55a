#pragma once
// Strict base64 decoding (libsodium underneath) with a readable fault.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace halvex::crypto {

using Bytes = std::vector<std::uint8_t>;

enum class Base64Variant {
    Padded, // RFC 4648 section 4, "=" padding required; line breaks skipped (PEM bodies)
    UrlSafeUnpadded, // RFC 4648 section 5, no "=" at all
};

// Refuses characters outside the alphabet, impossible lengths and non-zero
// trailing bits. The error is a short description of the first fault.
std::expected<Bytes, std::string> base64_decode(std::string_view text, Base64Variant variant);

} // namespace halvex::crypto
