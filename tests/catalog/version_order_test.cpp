#include "catalog/version_order.hpp"

#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

namespace halvex {
namespace {

TEST(VersionOrder, CompareVersions)
{
    using std::strong_ordering;
    struct Case {
        const char* a;
        const char* b;
        strong_ordering expected;
    };
    const Case cases[] = {
        { "1", "1.0.0", strong_ordering::equal },
        { "1.10", "1.9", strong_ordering::greater },
        { "1.2.3+7", "1.2.3", strong_ordering::equal },
        { "1.2.3+7", "1.2.3+8", strong_ordering::equal },
        { "1.2.3+7", "1.2.4+1", strong_ordering::less },
        { "1.0+build-5", "1.0", strong_ordering::equal },  // a "-" after "+" is metadata
        { "2.0.0-rc.1", "2.0.0", strong_ordering::less },
        { "2.0.0-1", "2.0.0-alpha", strong_ordering::less },
        { "2.0.0-rc", "2.0.0-rc.1", strong_ordering::less },
        { "2.0.0-rc.2", "2.0.0-rc.10", strong_ordering::less },
        { "2.0.0-rc.2", "2.0.0-rc.02", strong_ordering::equal },
        { "2.0.0-beta", "2.0.0-alpha", strong_ordering::greater },
        { "1.0-rc-1", "1.0-rc-2", strong_ordering::less },  // one part "rc-1"
        { "1.0-rc-1", "1.0-rc.1", strong_ordering::greater },
        { "1.0-", "1.0", strong_ordering::less },  // an empty pre-release still counts
        { "1.0-", "1.0-0", strong_ordering::greater },  // the empty part is not numeric
        { "1.0-.a", "1.0-0.a", strong_ordering::greater },  // an empty part is not numeric
        { "007", "7", strong_ordering::equal },
        { "0", "00", strong_ordering::equal },
        { "1.0a", "1.0", strong_ordering::greater },  // 0a after 0, byte for byte
        { "1.x", "1.2", strong_ordering::greater },
        { "1.2a", "1.10", strong_ordering::greater },  // not both numeric: bytes decide
        { "10", "9", strong_ordering::greater },
        { "123456789012345678901234567890", "123456789012345678901234567889", strong_ordering::greater },
        { "", "0", strong_ordering::less },
        { "1.", "1", strong_ordering::less },  // "" against the pad "0"
        { "1..2", "1.0.2", strong_ordering::less },
        { "v1.0", "1.0", strong_ordering::greater },  // no "v" is removed
        { " 1.0", "1.0", strong_ordering::less },
        { "1.0.0.0.1", "1", strong_ordering::greater },
        { "1.0.0.0.0", "1", strong_ordering::equal },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
        EXPECT_EQ(compare_versions(c.a, c.b), c.expected);
        // The order is antisymmetric.
        EXPECT_EQ(compare_versions(c.b, c.a), 0 <=> (c.expected <=> 0));
    }
}

TEST(VersionOrder, SplitAndParts)
{
    auto split = split_version("1.2-rc.1-x+build.7-y");
    EXPECT_EQ(split.core, "1.2");
    EXPECT_EQ(split.pre_release, "rc.1-x");
    EXPECT_FALSE(split_version("1.2+build-7").pre_release);
    EXPECT_EQ(split_version("1.2-").pre_release, "");

    EXPECT_EQ(compare_version_part("1", "a", true), std::strong_ordering::less);
    EXPECT_EQ(compare_version_part("1", "", true), std::strong_ordering::less);
    EXPECT_EQ(compare_version_part("1", "a", false), std::strong_ordering::less);  // bytes: '1' < 'a'
    EXPECT_EQ(compare_version_part("9", "", false), std::strong_ordering::greater);
    EXPECT_EQ(compare_version_part("2", "10", true), std::strong_ordering::less);
}

TEST(VersionOrder, MixedCorePartsAgainstNumbers)
{
    using std::strong_ordering;
    struct Case {
        const char* a;
        const char* b;
        strong_ordering expected;
    };
    // Numbers sit together where "0" sits among the other parts byte for byte.
    const Case cases[] = {
        { "2", "10", strong_ordering::less },
        { "10", "15k", strong_ordering::less },
        { "2", "15k", strong_ordering::less },  // was greater: 2 < 10 < 15k < 2
        { "1.9", "1.1a", strong_ordering::less },
        { "1.0a", "1.99", strong_ordering::greater },
        { "1.-x", "1.0", strong_ordering::less },  // "-x" is a pre-release, not a part
        { "1.!", "1.0", strong_ordering::less },  // below "0" byte for byte
        { "1./", "1.1000", strong_ordering::less },
        { "1.15k", "1.2a", strong_ordering::less },  // two non-numbers: bytes
        { "1.15k", "1.15k", strong_ordering::equal },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
        EXPECT_EQ(compare_versions(c.a, c.b), c.expected);
        EXPECT_EQ(compare_versions(c.b, c.a), 0 <=> (c.expected <=> 0));
    }
}

// Versions made from parts that mix digits, letters, leading zeros, empty
// parts and bytes below "0", so that every rule meets every other.
std::vector<std::string> generated_versions(std::size_t count)
{
    std::mt19937 random(20261231);
    const std::vector<std::string> parts { "0", "00", "1", "01", "2", "7", "007", "10", "99", "15k", "2a", "0a", "1a2",
        "a", "x", "rc", "", "v1", " 1", "!", "/" };
    auto pick = [&](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(random); };
    auto dotted = [&](std::size_t most) {
        std::string text = parts[pick(parts.size())];
        for (std::size_t i = pick(most); i > 0; --i)
            text += "." + parts[pick(parts.size())];
        return text;
    };
    std::vector<std::string> versions;
    for (std::size_t i = 0; i < count; ++i) {
        std::string v = dotted(3);
        if (pick(2) == 0) v += "-" + dotted(2);
        if (pick(5) == 0) v += "+7";
        versions.push_back(std::move(v));
    }
    return versions;
}

TEST(VersionOrder, IsATotalOrder)
{
    const auto versions = generated_versions(90);
    for (const auto& a : versions) {
        ASSERT_EQ(compare_versions(a, a), std::strong_ordering::equal) << a;
        for (const auto& b : versions) {
            auto ab = compare_versions(a, b);
            ASSERT_EQ(compare_versions(b, a), 0 <=> (ab <=> 0)) << a << " vs " << b;
            for (const auto& c : versions) {
                auto bc = compare_versions(b, c);
                if (ab > 0 || bc > 0) continue;
                // a <= b <= c: then a <= c, and a < c unless both steps are equal.
                auto ac = compare_versions(a, c);
                if (ab == 0 && bc == 0)
                    ASSERT_EQ(ac, std::strong_ordering::equal) << a << " = " << b << " = " << c;
                else
                    ASSERT_EQ(ac, std::strong_ordering::less) << a << " <= " << b << " <= " << c;
            }
        }
    }
}

}  // namespace
}  // namespace halvex
