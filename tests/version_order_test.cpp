#include "version_order.hpp"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace halvex
