#include "text/base64.hpp"

#include <gtest/gtest.h>

namespace halvex {
namespace {

TEST(Base64, Rfc4648Vectors)
{
    const std::pair<const char*, const char*> vectors[] = {
        { "", "" },
        { "f", "Zg==" },
        { "fo", "Zm8=" },
        { "foo", "Zm9v" },
        { "foob", "Zm9vYg==" },
        { "fooba", "Zm9vYmE=" },
        { "foobar", "Zm9vYmFy" },
    };
    for (auto [plain, encoded] : vectors) {
        EXPECT_EQ(base64_encode(plain), encoded);
        EXPECT_EQ(base64_decode_strict(encoded), plain);
    }
    std::string all;
    for (int i = 0; i < 256; ++i)
        all += static_cast<char>(i);
    EXPECT_EQ(base64_decode_strict(base64_encode(all)), all);
}

TEST(Base64, RefusesNonCanonicalText)
{
    const char* bad[] = {
        "Zg",  // padding missing
        "Zg=",  // padding short
        "Zg===",  // padding long
        "Zh==",  // stray bits in the last symbol
        "Zm9=",  // stray bits with one pad
        "Z===",  // too much padding in a quantum
        "Zg==Zg==",  // padding inside
        "Zm9v!A==",  // outside the alphabet
        "Zm9v\n",  // no whitespace allowed
        "Zm-_",  // base64url alphabet
    };
    for (const char* text : bad) {
        auto decoded = base64_decode_strict(text);
        EXPECT_FALSE(decoded) << text;
        if (!decoded) {
            EXPECT_FALSE(decoded.error().message.empty());
            EXPECT_EQ(decoded.error().kind, IoErrorKind::InvalidData);
        }
    }
    EXPECT_EQ(base64_decode_strict("Zh==").error().message, "Invalid last symbol 104, offset 1.");
}

TEST(Base64Url, UnpaddedAndStrict)
{
    EXPECT_EQ(base64url_decode_unpadded(""), "");
    EXPECT_EQ(base64url_decode_unpadded("Zg"), "f");
    EXPECT_EQ(base64url_decode_unpadded("Zm8"), "fo");
    EXPECT_EQ(base64url_decode_unpadded("Zm9v"), "foo");
    EXPECT_EQ(base64url_decode_unpadded("-_-_"), "\xfb\xff\xbf");
    const char* bad[] = { "Zg==", "Zm8=", "Z", "Zh", "Zm9", "+/+/", "Zm 9v" };
    for (const char* text : bad)
        EXPECT_FALSE(base64url_decode_unpadded(text)) << text;
    // The fault named is the first one, in a whole quantum or in the rest.
    const std::pair<const char*, const char*> faults[] = {
        { "Zm9vYm=r", "Invalid symbol 61, offset 6." },
        { "Zm9v Zm9", "Invalid symbol 32, offset 4." },
        { "Zm9vY!8", "Invalid symbol 33, offset 5." },
        { "Zm9vZh", "Invalid last symbol 104, offset 5." },
        { "Zm9", "Invalid last symbol 57, offset 2." },
        { "Zm9vZ", "Invalid input length." },
    };
    for (auto [text, fault] : faults) {
        auto decoded = base64url_decode_unpadded(text);
        ASSERT_FALSE(decoded) << text;
        EXPECT_EQ(decoded.error().message, fault) << text;
    }
}

// The URL-safe alphabet where the standard one has + and /, and no padding;
// every length of remainder and every byte value comes back through the decoder.
TEST(Base64Url, EncodesUnpadded)
{
    const std::pair<const char*, const char*> vectors[] = {
        { "", "" },
        { "f", "Zg" },
        { "fo", "Zm8" },
        { "foo", "Zm9v" },
        { "foob", "Zm9vYg" },
        { "\xfb\xff\xbf", "-_-_" },
        { "\xfb\xff", "-_8" },
    };
    for (auto [plain, encoded] : vectors)
        EXPECT_EQ(base64url_encode_unpadded(plain), encoded);
    std::string all;
    for (int i = 0; i < 256; ++i)
        all += static_cast<char>(255 - i);
    for (std::size_t n : { 0, 1, 2, 254, 255, 256 })
        EXPECT_EQ(base64url_decode_unpadded(base64url_encode_unpadded(all.substr(0, n))), all.substr(0, n)) << n;
}

}  // namespace
}  // namespace halvex
