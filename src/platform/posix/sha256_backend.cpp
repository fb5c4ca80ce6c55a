/*
 * Computes SHA-256 through OpenSSL's EVP calls on a heap context that the caller holds from
 * sha256_begin to sha256_end. Finishing a digest restarts the context, so it can hash one message
 * after another. A failed OpenSSL call aborts the process.
 */
#include "platform/sha256_backend.hpp"

#include <cstdlib>
#include <openssl/evp.h>

namespace halvex::platform {

struct Sha256Context {
    EVP_MD_CTX* md = nullptr;
};

static void restart(Sha256Context* context)
{
    if (EVP_DigestInit_ex(context->md, EVP_sha256(), nullptr) != 1) std::abort();
}

Sha256Context* sha256_begin()
{
    auto* context = new Sha256Context { EVP_MD_CTX_new() };
    if (!context->md) std::abort();
    restart(context);
    return context;
}

void sha256_update(Sha256Context* context, const std::uint8_t* bytes, std::size_t size)
{
    if (EVP_DigestUpdate(context->md, bytes, size) != 1) std::abort();
}

void sha256_finish(Sha256Context* context, std::uint8_t* digest)
{
    unsigned int length = 0;
    // `digest` must have room for 32 bytes.
    if (EVP_DigestFinal_ex(context->md, digest, &length) != 1 || length != 32) std::abort();
    restart(context);
}

void sha256_end(Sha256Context* context)
{
    if (!context) return;
    EVP_MD_CTX_free(context->md);
    delete context;
}

}  // namespace halvex::platform
