#pragma once
// Ed25519 public keys and strict signature verification (RFC 8032).

#include "base/io_error.hpp"

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace halvex::crypto {

inline constexpr std::size_t ed25519_key_size = 32;
inline constexpr std::size_t ed25519_signature_size = 64;

struct Ed25519PublicKey {
    std::array<std::uint8_t, ed25519_key_size> bytes {};
};

// The key of a DER SubjectPublicKeyInfo (RFC 5280) that holds exactly the
// Ed25519 algorithm (RFC 8410, 1.3.101.112, no parameters) and a 32-byte key
// that decodes to a curve point. The error describes the first fault.
IoResult<Ed25519PublicKey> read_ed25519_spki(std::span<const std::uint8_t> der);

// RFC 8032 point decoding: a canonical y below p and an x that exists.
bool ed25519_point_decodes(std::span<const std::uint8_t, ed25519_key_size> encoded);

// Refuses a scalar S not below the group order, an R that does not decode
// and an R or a key of small order, besides a plain mismatch.
bool ed25519_verify_strict(const Ed25519PublicKey& key, std::span<const std::uint8_t, ed25519_signature_size> signature,
    std::string_view message);

}  // namespace halvex::crypto
