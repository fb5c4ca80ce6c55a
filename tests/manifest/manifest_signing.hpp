#pragma once
// Signs test manifests with a key made from a fixed seed, as the website does.

#include <array>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <sodium.h>
#include <string>
#include <string_view>
#include <vector>

namespace halvex::test {

inline std::string hex_to_bytes(std::string_view hex)
{
    std::string out;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        out += static_cast<char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16));
    return out;
}

inline std::string base64_encode(std::string_view bytes, int variant)
{
    std::string out(sodium_base64_encoded_len(bytes.size(), variant), '\0');
    sodium_bin2base64(
        out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), variant);
    out.resize(out.size() - 1);  // the terminator
    return out;
}

inline std::string base64url(std::string_view bytes)
{
    return base64_encode(bytes, sodium_base64_VARIANT_URLSAFE_NO_PADDING);
}

// PEM of a SubjectPublicKeyInfo with the given DER bytes.
inline std::string pem_of_der(std::string_view der)
{
    return "-----BEGIN PUBLIC KEY-----\n" + base64_encode(der, sodium_base64_VARIANT_ORIGINAL)
        + "\n-----END PUBLIC KEY-----\n";
}

inline const std::string ed25519_spki_prefix = hex_to_bytes("302a300506032b6570032100");

inline std::string pem_of_key(std::string_view key)
{
    return pem_of_der(ed25519_spki_prefix + std::string(key));
}

struct TestSigner {
    std::array<unsigned char, 32> public_key {};
    std::array<unsigned char, 64> secret_key {};

    explicit TestSigner(unsigned char seed_byte = 7)
    {
        if (sodium_init() < 0) std::abort();
        std::array<unsigned char, 32> seed;
        seed.fill(seed_byte);
        crypto_sign_seed_keypair(public_key.data(), secret_key.data(), seed.data());
    }

    std::string key_bytes() const { return std::string(public_key.begin(), public_key.end()); }
    std::string pem() const { return pem_of_key(key_bytes()); }

    std::string sign(std::string_view text) const
    {
        std::string signature(64, '\0');
        crypto_sign_detached(reinterpret_cast<unsigned char*>(signature.data()), nullptr,
            reinterpret_cast<const unsigned char*>(text.data()), text.size(), secret_key.data());
        return signature;
    }

    // An envelope whose "payload" is `payload_text` as given, signed over exactly that text.
    nlohmann::json envelope_for_text(const std::string& payload_text) const
    {
        return { { "algorithm", "Ed25519" }, { "payload", payload_text },
            { "signature", base64url(sign(payload_text)) } };
    }

    nlohmann::json envelope(const nlohmann::json& payload) const
    {
        return envelope_for_text(base64url(payload.dump()));
    }
};

}  // namespace halvex::test
