/*
 * Checks conversion between UTF-8 and UTF-16 in both directions, with strict functions that refuse
 * bad input and lossy ones that put U+FFFD in its place.
 */
#include "base/utf.hpp"

#include <gtest/gtest.h>

namespace halvex {
namespace {

TEST(Utf, RoundTripsEveryPlane)
{
    std::string text = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x8E\xB9";  // a é € 🎹
    auto wide = utf8_to_utf16(text);
    ASSERT_TRUE(wide);
    // U+1F3B9 needs two units: less 0x10000 it is 0xF3B9, whose upper ten bits give 0xD83C and
    // lower ten 0xDFB9.
    EXPECT_EQ(*wide, (std::u16string { u'a', 0x00E9, 0x20AC, 0xD83C, 0xDFB9 }));
    EXPECT_EQ(utf16_to_utf8(*wide), text);
}

TEST(Utf, RefusesMalformedUtf8)
{
    const char* bad[] = {
        "\x80",  // lone continuation
        "\xC0\xAF",  // overlong
        "\xE0\x80\xAF",  // overlong
        "\xED\xA0\x80",  // surrogate
        "\xF4\x90\x80\x80",  // above U+10FFFF
        "\xE2\x82",  // truncated
        "\xFF",
    };
    for (const char* b : bad) {
        EXPECT_FALSE(is_valid_utf8(b)) << b;
        EXPECT_FALSE(utf8_to_utf16(b)) << b;
    }
    // The cut-off E2 82 becomes one U+FFFD. The literal is split because 'b' would otherwise be
    // read as another hex digit.
    EXPECT_EQ(utf8_lossy("a\xE2\x82"
                         "b"),
        "a\xEF\xBF\xBD"
        "b");
    EXPECT_EQ(utf8_lossy("\xC0\xAF"), "\xEF\xBF\xBD\xEF\xBF\xBD");
}

TEST(Utf, UnpairedSurrogatesAreRefusedOrReplaced)
{
    std::u16string lone_high { u'x', 0xD800 };
    std::u16string lone_low { 0xDC00, u'y' };
    EXPECT_FALSE(utf16_to_utf8(lone_high));
    EXPECT_FALSE(utf16_to_utf8(lone_low));
    EXPECT_EQ(utf16_to_utf8_lossy(lone_high), "x\xEF\xBF\xBD");
    EXPECT_EQ(utf16_to_utf8_lossy(lone_low), "\xEF\xBF\xBDy");
}

}  // namespace
}  // namespace halvex
