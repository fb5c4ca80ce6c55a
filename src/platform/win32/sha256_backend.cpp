#include "platform/sha256_backend.hpp"

#include <windows.h>

#include <cstdlib>
// windows.h first: bcrypt.h needs its types.
#include <bcrypt.h>

namespace halvex::platform {

// mingw's bcrypt.h has no BCRYPT_SHA256_ALG_HANDLE, so the provider is opened
// once and shared. A finished hash object is replaced by a new one (Wine does
// not honour reusable hash objects everywhere).
static BCRYPT_ALG_HANDLE sha256_provider()
{
    static BCRYPT_ALG_HANDLE provider = [] {
        BCRYPT_ALG_HANDLE handle = nullptr;
        if (BCryptOpenAlgorithmProvider(&handle, BCRYPT_SHA256_ALGORITHM, nullptr, 0) != 0) std::abort();
        return handle;
    }();
    return provider;
}

struct Sha256Context {
    BCRYPT_HASH_HANDLE hash = nullptr;
};

static void restart(Sha256Context* context)
{
    if (BCryptCreateHash(sha256_provider(), &context->hash, nullptr, 0, nullptr, 0, 0) != 0) std::abort();
}

Sha256Context* sha256_begin()
{
    auto* context = new Sha256Context;
    restart(context);
    return context;
}

void sha256_update(Sha256Context* context, const std::uint8_t* bytes, std::size_t size)
{
    // BCryptHashData takes a ULONG length: feed very large spans in pieces.
    while (size > 0) {
        ULONG piece = size > 0x40000000 ? 0x40000000 : static_cast<ULONG>(size);
        if (BCryptHashData(context->hash, const_cast<PUCHAR>(bytes), piece, 0) != 0) std::abort();
        bytes += piece;
        size -= piece;
    }
}

void sha256_finish(Sha256Context* context, std::uint8_t* digest)
{
    if (BCryptFinishHash(context->hash, digest, 32, 0) != 0) std::abort();
    BCryptDestroyHash(context->hash);
    restart(context);
}

void sha256_end(Sha256Context* context)
{
    if (!context) return;
    BCryptDestroyHash(context->hash);
    delete context;
}

}  // namespace halvex::platform
