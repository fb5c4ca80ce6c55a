#pragma once
// The system's SHA-256 behind crypto/sha256: one context per hasher.

#include <cstddef>
#include <cstdint>

namespace halvex::platform {

struct Sha256Context;

// Never fails for lack of anything but memory: the algorithm is always there.
Sha256Context* sha256_begin();
void sha256_update(Sha256Context* context, const std::uint8_t* bytes, std::size_t size);
// Writes 32 bytes and leaves the context ready for a new message.
void sha256_finish(Sha256Context* context, std::uint8_t* digest);
void sha256_end(Sha256Context* context);

}  // namespace halvex::platform
