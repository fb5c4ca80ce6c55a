/*
 * Hashing is done by the platform backend on a context that each hasher owns through its State.
 * The one-shot functions feed a temporary hasher and finish it, so they follow the same path as
 * streaming callers.
 */
#include "crypto/sha256.hpp"

#include "platform/sha256_backend.hpp"

namespace halvex::crypto {

// Moving a hasher hands over the pointer to this, so the context is ended once. A moved-from
// hasher has no State and must be assigned another before update or finish.
struct Sha256::State {
    platform::Sha256Context* context = platform::sha256_begin();
    ~State() { platform::sha256_end(context); }
};

Sha256::Sha256()
    : state_(std::make_unique<State>())
{
}

// Defaulted here and not in the header because unique_ptr needs the complete State to delete it.
Sha256::~Sha256() = default;
Sha256::Sha256(Sha256&&) noexcept = default;
Sha256& Sha256::operator=(Sha256&&) noexcept = default;

void Sha256::update(std::span<const std::uint8_t> bytes)
{
    if (!bytes.empty()) platform::sha256_update(state_->context, bytes.data(), bytes.size());
}

void Sha256::update(std::string_view bytes)
{
    update(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

Sha256Digest Sha256::finish()
{
    Sha256Digest digest {};
    platform::sha256_finish(state_->context, digest.data());
    return digest;
}

Sha256Digest sha256(std::span<const std::uint8_t> bytes)
{
    Sha256 hasher;
    hasher.update(bytes);
    return hasher.finish();
}

Sha256Digest sha256(std::string_view bytes)
{
    Sha256 hasher;
    hasher.update(bytes);
    return hasher.finish();
}

std::string to_lower_hex(std::span<const std::uint8_t> bytes)
{
    static constexpr char digits[] = "0123456789abcdef";
    std::string text;
    text.reserve(bytes.size() * 2);
    for (auto b : bytes) {
        text.push_back(digits[b >> 4]);
        text.push_back(digits[b & 15]);
    }
    return text;
}

}  // namespace halvex::crypto
