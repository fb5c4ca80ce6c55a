#include "text/lower_case.hpp"

#include <gtest/gtest.h>

namespace halvex {
namespace {

TEST(LowerCase, FullUnicodeMapping)
{
    struct Case {
        const char* text;
        const char* lower;
    };
    const Case cases[] = {
        { "Halvex REVERB 2", "halvex reverb 2" }, { "ÄÖÜ Straße", "äöü straße" },
        { "\xC4\xB0stanbul", "i\xCC\x87stanbul" },  // U+0130 becomes two code points
        { "\xCE\xA3\xCE\x91\xCE\xA3", "\xCF\x83\xCE\xB1\xCF\x82" },  // ΣΑΣ: final sigma at the end only
        { "\xCE\xA3", "\xCF\x83" },  // a lone capital sigma
        { "\xCE\x91\xCE\xA3 x", "\xCE\xB1\xCF\x82 x" },  // final before a space
        { "\xCE\x91\xCE\xA3'\xCE\x91", "\xCE\xB1\xCF\x83'\xCE\xB1" },  // the apostrophe is case-ignorable
        { "\xD0\x9F\xD0\xA0\xD0\x98", "\xD0\xBF\xD1\x80\xD0\xB8" },  // Cyrillic
        { "\xE2\x84\xAA", "k" },  // KELVIN SIGN
        { "\xF0\x90\x90\x80", "\xF0\x90\x90\xA8" },  // Deseret, outside the BMP
        { "\xC4\x80\xC4\x81\xC4\x82", "\xC4\x81\xC4\x81\xC4\x83" },  // alternating upper and lower
        { "\xE2\x92\xB6", "\xE2\x93\x90" },  // circled letters
        { "a\xFF"
          "B",
            "a\xFF"
            "b" },  // a malformed byte is kept
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(unicode_lower(c.text), c.lower);
    }
}

}  // namespace
}  // namespace halvex
