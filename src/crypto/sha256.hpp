#pragma once
// SHA-256, streaming and one-shot. The digest of a download or a bundle file
// is computed while the bytes pass by, so a file is read once. The work is
// done by the system's library (OpenSSL libcrypto on Linux, CNG on Windows),
// both of which use the processor's SHA extensions where present.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace halvex::crypto {

inline constexpr std::size_t sha256_size = 32;
using Sha256Digest = std::array<std::uint8_t, sha256_size>;

class Sha256 {
public:
    Sha256();
    ~Sha256();
    Sha256(Sha256&&) noexcept;
    Sha256& operator=(Sha256&&) noexcept;

    void update(std::span<const std::uint8_t> bytes);
    void update(std::string_view bytes);
    // The digest of everything fed so far; the hasher then starts over.
    Sha256Digest finish();

private:
    struct State;
    std::unique_ptr<State> state_;
};

Sha256Digest sha256(std::span<const std::uint8_t> bytes);
Sha256Digest sha256(std::string_view bytes);

// Lowercase hexadecimal, as digests are written in files and on the wire.
std::string to_lower_hex(std::span<const std::uint8_t> bytes);

}  // namespace halvex::crypto
