/*
 * Compares SHA-256 digests with published ones, then checks that the streaming hasher agrees with
 * the one-shot function and can be used again after finish.
 */
#include "crypto/sha256.hpp"

#include <gtest/gtest.h>
#include <string>

namespace halvex::crypto {
namespace {

// FIPS 180-2 examples and the empty message.
TEST(Sha256, KnownDigests)
{
    struct Case {
        std::string message;
        const char* digest;
    };
    const Case cases[] = {
        { "", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855" },
        { "abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad" },
        { "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
            "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1" },
        { std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(to_lower_hex(sha256(c.message)), c.digest) << c.message.size();
}

// Fed in uneven pieces, the digest is the one of the whole; after finish the
// hasher starts over.
TEST(Sha256, StreamingEqualsOneShotAndRestarts)
{
    std::string message;
    // The byte pattern repeats after 256 bytes, not after 64, so neighbouring hash blocks differ
    // and a swapped or repeated block would show.
    for (int i = 0; i < 100000; ++i)
        message.push_back(static_cast<char>(i * 7 + 3));
    Sha256 hasher;
    std::size_t at = 0;
    // Pieces grow as 1, 4, 13, 40, 121 and so on, to 29524, and the last is cut to the 55719 bytes
    // left. The first four total 58, so the fifth completes a partly filled 64-byte block.
    for (std::size_t piece = 1; at < message.size(); piece = piece * 3 + 1) {
        auto n = std::min(piece, message.size() - at);
        hasher.update(std::string_view(message).substr(at, n));
        at += n;
    }
    EXPECT_EQ(hasher.finish(), sha256(message));
    hasher.update("abc");
    EXPECT_EQ(to_lower_hex(hasher.finish()), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

}  // namespace
}  // namespace halvex::crypto
