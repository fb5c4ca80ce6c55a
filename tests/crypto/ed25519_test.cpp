/*
 * Holds ed25519_verify_strict to more than the bare signature equation, and checks point decoding
 * and the reader for DER-encoded public keys. Keys, signatures and messages travel as byte
 * strings, mostly decoded from hex, and verify() packs them into the fixed arrays the verifier
 * takes. The RFC vectors show what must pass and also supply keys and signatures to later tests.
 * Several refusal tests build input that satisfies the equation, so that only a separate check can
 * turn it down.
 */
#include "crypto/ed25519.hpp"
#include "manifest/manifest_signing.hpp"

#include <gtest/gtest.h>

namespace halvex::crypto {
namespace {

using test::hex_to_bytes;

// The input must fit in key.bytes, because std::copy does not check for room.
Ed25519PublicKey key_of(std::string_view bytes)
{
    Ed25519PublicKey key;
    std::copy(bytes.begin(), bytes.end(), key.bytes.begin());
    return key;
}

// The signature must be exactly 64 bytes, R and then S: sig starts uninitialised, and the copy has
// no bounds check.
bool verify(std::string_view key, std::string_view signature, std::string_view message)
{
    std::array<std::uint8_t, 64> sig;
    std::copy(signature.begin(), signature.end(), sig.begin());
    return ed25519_verify_strict(key_of(key), sig, message);
}

// Encodes y = 1 with the low byte first and the sign bit clear, which is the neutral element x =
// 0, y = 1.
std::string identity_point()
{
    std::string p(32, '\0');
    p[0] = 1;
    return p;
}

// The standard base point: y = 4/5 modulo p, low byte first, with the sign bit of x clear.
std::string base_point()
{
    std::string p(32, '\x66');
    p[0] = 0x58;
    return p;
}

// Little-endian 256-bit addition.
std::string add_le(std::string_view a, std::string_view b)
{
    std::string out(32, '\0');
    unsigned carry = 0;
    for (int i = 0; i < 32; ++i) {
        // The casts keep bytes above 0x7f from turning negative where char is signed. For example
        // 0xed + 0x20 is 0x10d, which stores 0x0d and carries 1.
        unsigned sum = static_cast<unsigned char>(a[i]) + static_cast<unsigned char>(b[i]) + carry;
        out[i] = static_cast<char>(sum & 0xff);
        carry = sum >> 8;
    }
    // A carry out of the last byte is dropped, so the sum must stay below 2^256.
    return out;
}

// The order L of the base point, low byte first. The final 0x10 is its 2^252 term.
const std::string group_order = hex_to_bytes("edd3f55c1a631258d69cf7a2def9de1400000000000000000000000000000010");

// All values are hex text. An empty message is valid, and the two literals of each signature are R
// and S, 32 bytes apiece.
struct Rfc8032Vector {
    const char* name;
    const char* public_key;
    const char* message;
    const char* signature;
};

// RFC 8032 section 7.1.
const Rfc8032Vector rfc8032_vectors[] = {
    { "test 1", "d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a", "",
        "e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e06522490155"
        "5fb8821590a33bacc61e39701cf9b46bd25bf5f0595bbe24655141438e7a100b" },
    { "test 2", "3d4017c3e843895a92b70aa74d1b7ebc9c982ccf2ec4968cc0cd55f12af4660c", "72",
        "92a009a9f0d4cab8720e820b5f642540a2b27b5416503f8fb3762223ebdb69da"
        "085ac1e43e15996e458f3613d0f11d8c387b2eaeb4302aeeb00d291612bb0c00" },
    { "test 3", "fc51cd8e6218a1a38da47ed00230f0580816ed13ba3303ac5deb911548908025", "af82",
        "6291d657deec24024827e69c3abe01a30ce548a284743a445e3680d7db5ac3ac"
        "18ff9b538d16f290ae67f760984dc6594a7c15e9716ed28dc027beceea1ec40a" },
    { "SHA(abc)", "ec172b93ad5e563bf4932c70e1245034c35467ef2efd4d64ebf819683467e2bf",
        "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a"
        "2192992a274fc1a836ba3c23a3feebbd454d4423643ce80e2a9ac94fa54ca49f",
        "dc2a4459e7369633a52b1bf277839a00201009a3efbf3ecb69bea2186c26b589"
        "09351fc9ac90b3ecfdfbc7c66431e0303dca179c138ac17ad9bef1177331a704" },
};

TEST(Ed25519, AcceptsTheRfc8032VectorsAndNothingAltered)
{
    for (const auto& v : rfc8032_vectors) {
        SCOPED_TRACE(v.name);
        std::string key = hex_to_bytes(v.public_key);
        std::string message = hex_to_bytes(v.message);
        std::string signature = hex_to_bytes(v.signature);
        EXPECT_TRUE(verify(key, signature, message));

        std::string other_message = message + "x";
        EXPECT_FALSE(verify(key, signature, other_message));
        std::string bad_r = signature;
        bad_r[0] ^= 1;
        EXPECT_FALSE(verify(key, bad_r, message));
        std::string bad_s = signature;
        // Byte 40 lies in S, which fills bytes 32 to 63. The high byte of S is untouched, so S
        // stays below L and the equation itself has to fail.
        bad_s[40] ^= 1;
        EXPECT_FALSE(verify(key, bad_s, message));
    }
}

TEST(Ed25519, RefusesAScalarPlusTheGroupOrder)
{
    const auto& v = rfc8032_vectors[1];
    // The S of this vector ends in 00 and L ends in 10, so their sum still fits in 32 bytes and
    // loses no carry.
    std::string signature = hex_to_bytes(v.signature);
    // [S + L]B equals [S]B, so only the range check can refuse this.
    std::string high = signature.substr(0, 32) + add_le(signature.substr(32), group_order);
    EXPECT_FALSE(verify(hex_to_bytes(v.public_key), high, hex_to_bytes(v.message)));
    // S = L itself is refused too.
    EXPECT_FALSE(verify(hex_to_bytes(v.public_key), signature.substr(0, 32) + group_order, hex_to_bytes(v.message)));
}

TEST(Ed25519, RefusesAForgeryUnderASmallOrderKey)
{
    // With A the identity, [S]B = R + [k]A holds for R = B and S = 1 whatever
    // the message: a lax verifier accepts it.
    std::string s(32, '\0');
    s[0] = 1;
    // S = 1 is in range and R = B has full order, which leaves the key as the only ground for
    // refusal.
    EXPECT_FALSE(verify(identity_point(), base_point() + s, "any message"));
}

TEST(Ed25519, RefusesASmallOrderR)
{
    test::TestSigner signer;
    std::string message = "payload";
    std::string r = identity_point();

    // S = k * a makes [S]B = [k]A = R + [k]A: valid but for R's order.
    std::array<unsigned char, 64> expanded;
    // Recovers the private scalar the way signing does: SHA-512 over the 32-byte seed, which
    // libsodium keeps in the first half of the secret key.
    crypto_hash_sha512(expanded.data(), signer.secret_key.data(), 32);
    std::array<unsigned char, 32> a;
    std::copy_n(expanded.begin(), 32, a.begin());
    // Ed25519 clamping: clear the low three bits to get a multiple of 8, clear bit 255 and set bit
    // 254. Without it, a would not match the signer's public key.
    a[0] &= 248;
    a[31] &= 127;
    a[31] |= 64;
    // The hash input must be R, key and message in this order, or k would differ from the one the
    // verifier computes.
    std::string hashed = r + signer.key_bytes() + message;
    std::array<unsigned char, 64> h;
    crypto_hash_sha512(h.data(), reinterpret_cast<const unsigned char*>(hashed.data()), hashed.size());
    std::array<unsigned char, 32> k, s;
    // Reduces the 64-byte hash modulo L. The product below is reduced as well, so S passes the
    // range check and cannot be the reason for refusal.
    crypto_core_ed25519_scalar_reduce(k.data(), h.data());
    crypto_core_ed25519_scalar_mul(s.data(), k.data(), a.data());

    std::array<unsigned char, 32> sb, ka;
    // The noclamp variants are needed because s and k are plain scalars; clamping would change
    // their value and break the equality checked below.
    ASSERT_EQ(crypto_scalarmult_ed25519_base_noclamp(sb.data(), s.data()), 0);
    ASSERT_EQ(crypto_scalarmult_ed25519_noclamp(ka.data(), k.data(), signer.public_key.data()), 0);
    ASSERT_EQ(sb, ka) << "the forgery satisfies the equation";

    EXPECT_FALSE(verify(signer.key_bytes(), r + std::string(s.begin(), s.end()), message));
    // A genuine signature of the same key and message passes.
    EXPECT_TRUE(verify(signer.key_bytes(), signer.sign(message), message));
}

TEST(Ed25519, RefusesAnRThatIsNoPoint)
{
    test::TestSigner signer;
    // S comes from a genuine signature, so R is the only altered part.
    std::string signature = signer.sign("m");
    std::string no_point(32, '\0');
    no_point[0] = 2;  // y = 2 has no x on the curve
    EXPECT_FALSE(verify(signer.key_bytes(), no_point + signature.substr(32), "m"));
}

TEST(Ed25519, PointDecodingFollowsRfc8032)
{
    // Decoding asks only whether the bytes are the canonical encoding of a curve point. Points of
    // small order therefore decode here, although the verifier refuses them.
    struct Case {
        const char* name;
        std::string encoding;
        bool decodes;
    };
    // p is 2^255 - 19, so low byte first it starts with ed, and p - 1 with ec.
    std::string p_minus_1 = hex_to_bytes("ecffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff7f");
    std::string p = hex_to_bytes("edffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff7f");
    std::string y2(32, '\0');
    y2[0] = 2;
    std::string y3(32, '\0');
    y3[0] = 3;
    std::string identity_negative = identity_point();
    // The top bit of the last byte holds the sign of x. At y = 1 and y = p - 1 the only x is 0,
    // which has no negative form, so setting the bit makes the encoding invalid.
    identity_negative[31] = static_cast<char>(0x80);
    std::string minus_one_negative = p_minus_1;
    minus_one_negative[31] = static_cast<char>(0xff);
    const Case cases[] = {
        { "base point", base_point(), true },
        { "identity (small order, but a point)", identity_point(), true },
        { "y = p - 1", p_minus_1, true },
        { "y = 3 (off the main subgroup, but a point)", y3, true },
        { "RFC key", hex_to_bytes(rfc8032_vectors[0].public_key), true },
        { "y = 2, no x", y2, false },
        { "y = p, not canonical", p, false },
        { "x = 0 with the sign bit", identity_negative, false },
        { "y = p - 1, x = 0 with the sign bit", minus_one_negative, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::array<std::uint8_t, 32> bytes;
        std::copy(c.encoding.begin(), c.encoding.end(), bytes.begin());
        EXPECT_EQ(ed25519_point_decodes(bytes), c.decodes);
    }
}

TEST(Ed25519, ReadsExactlyTheEd25519SubjectPublicKeyInfo)
{
    std::string key = hex_to_bytes(rfc8032_vectors[0].public_key);
    auto der_of = [](std::string_view text) {
        std::string bytes = hex_to_bytes(text);
        return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
    };
    // 302a opens a sequence of 42 bytes: 7 for the algorithm identifier, 3 for the bit string's
    // tag, length and unused-bits byte, and 32 for the key.
    auto good = read_ed25519_spki(der_of("302a300506032b6570032100" + std::string(rfc8032_vectors[0].public_key)));
    ASSERT_TRUE(good) << good.error().message;
    EXPECT_EQ(std::string(good->bytes.begin(), good->bytes.end()), key);

    // Where a case changes the size of an element, the enclosing lengths are adjusted to match, so
    // that the named defect is what gets refused. The 31-byte key, for instance, lowers 2a to 29
    // and 21 to 20.
    struct Case {
        const char* name;
        std::string hex;
    };
    std::string k = rfc8032_vectors[0].public_key;
    const Case refused[] = {
        { "empty", "" },
        { "X25519 algorithm", "302a300506032b656e032100" + k },
        { "NULL parameters", "302c300706032b65700500032100" + k },
        { "31-byte key", "3029300506032b6570032000" + k.substr(0, 62) },
        { "33-byte key", "302b300506032b6570032200" + k + "00" },
        { "unused bits", "302a300506032b6570032101" + k },
        { "byte after the structure", "302a300506032b6570032100" + k + "00" },
        { "element after the key", "302c300506032b6570032100" + k + "0500" },
        { "long-form length that fits the short form", "30812a300506032b6570032100" + k },
        { "indefinite length", "3080300506032b6570032100" + k + "0000" },
        { "outer length past the end", "302b300506032b6570032100" + k },
        { "octet string in place of the bit string", "302a300506032b6570042100" + k },
        { "key off the curve",
            "302a300506032b6570032100"
            "02" + std::string(62, '0') },
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.name);
        auto result = read_ed25519_spki(der_of(c.hex));
        EXPECT_FALSE(result);
        // The error exists only when reading failed, so it is examined behind this check.
        if (!result) {
            EXPECT_FALSE(result.error().message.empty());
            EXPECT_EQ(result.error().kind, IoErrorKind::InvalidData);
        }
    }
}

}  // namespace
}  // namespace halvex::crypto
