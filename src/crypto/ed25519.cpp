#include "crypto/ed25519.hpp"

#include <algorithm>
#include <sodium.h>

namespace halvex::crypto {
namespace {

// The group order L, little-endian.
constexpr std::array<std::uint8_t, 32> group_order = {
    // clang-format off
    0xed, 0xd3, 0xf5, 0x5c, 0x1a, 0x63, 0x12, 0x58, 0xd6, 0x9c, 0xf7, 0xa2, 0xde, 0xf9, 0xde, 0x14,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10,
    // clang-format on
};

// The encoding of the base point; any valid point would do as the second operand.
constexpr std::array<std::uint8_t, 32> base_point = {
    // clang-format off
    0x58, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66,
    0x66, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66,
    // clang-format on
};

bool sodium_ready()
{
    static const bool ready = sodium_init() >= 0;
    return ready;
}

// Compares little-endian 256-bit numbers.
bool less_than(std::span<const std::uint8_t, 32> a, const std::array<std::uint8_t, 32>& b)
{
    for (int i = 31; i >= 0; --i) {
        if (a[i] != b[i]) return a[i] < b[i];
    }
    return false;
}

// y of an encoding (sign bit cleared) is below p = 2^255 - 19.
bool y_is_canonical(std::span<const std::uint8_t, 32> s)
{
    if ((s[31] & 0x7f) != 0x7f) return true;
    for (int i = 30; i > 0; --i) {
        if (s[i] != 0xff) return true;
    }
    return s[0] < 0xed;
}

// y = 1 or y = p - 1, where x is zero and a set sign bit cannot be honoured.
bool x_is_zero(std::span<const std::uint8_t, 32> s)
{
    bool one = s[0] == 0x01 && (s[31] & 0x7f) == 0;
    bool minus_one = s[0] == 0xec && (s[31] & 0x7f) == 0x7f;
    for (int i = 1; i < 31; ++i) {
        one = one && s[i] == 0x00;
        minus_one = minus_one && s[i] == 0xff;
    }
    return one || minus_one;
}

}  // namespace

bool ed25519_point_decodes(std::span<const std::uint8_t, ed25519_key_size> encoded)
{
    if (!sodium_ready()) return false;
    if (!y_is_canonical(encoded)) return false;
    if (x_is_zero(encoded) && (encoded[31] & 0x80)) return false;
    // libsodium has no bare "decode" call; addition decodes both operands and
    // fails when either has no x on the curve.
    std::array<std::uint8_t, 32> sum;
    return crypto_core_ed25519_add(sum.data(), encoded.data(), base_point.data()) == 0;
}

bool ed25519_verify_strict(const Ed25519PublicKey& key, std::span<const std::uint8_t, ed25519_signature_size> signature,
    std::string_view message)
{
    if (!sodium_ready()) return false;
    // libsodium 1.0.18 refuses S >= L itself; checked here too so that a build
    // with its lax compatibility switch would still be strict.
    if (!less_than(signature.subspan<32, 32>(), group_order)) return false;
    // Refuses small-order R and keys and non-canonical keys; a non-decoding R
    // can never equal the recomputed canonical encoding.
    return crypto_sign_verify_detached(signature.data(), reinterpret_cast<const unsigned char*>(message.data()),
               message.size(), key.bytes.data())
        == 0;
}

}  // namespace halvex::crypto
