/*
 * Writes files atomically with failures injected at chosen steps, then looks at what is left on
 * disk. The content goes to a sibling with the extension `atomic-tmp` first, and a replace moves
 * it over the target, so the target keeps its old bytes until the last step. Each fault lives in
 * its own `fault::Scope`, which keeps it away from later writes. The last test uses the replace
 * step alone, on a folder.
 */
#include "files/atomic_write.hpp"
#include "platform/fault_injection.hpp"
#include "platform/fs.hpp"
#include "support/platform_setup.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

namespace halvex {
namespace {

TEST(WriteFileAtomic, WritesThroughTheSiblingAndLeavesNoneBehind)
{
    test::TempDir dir;
    auto target = dir / "data" / "nested" / "installed.json";
    // Neither `data` nor `nested` exists yet; the write creates them. The second write then covers
    // replacing a target that is already there.
    ASSERT_TRUE(write_file_atomic(target, "[]"));
    EXPECT_EQ(test::read_file(target), "[]");
    EXPECT_FALSE(test::present(dir / "data" / "nested" / "installed.atomic-tmp"));
    ASSERT_TRUE(write_file_atomic(target, "[{\"key\":\"a\"}]"));
    EXPECT_EQ(test::read_file(target), "[{\"key\":\"a\"}]");
}

TEST(WriteFileAtomic, TargetKeepsItsOldBytesWhereverTheWriteFails)
{
    test::TempDir dir;
    auto target = dir / "installed.json";
    test::write_file(target, "old");
    // Fail each mutating step in turn until the write no longer reaches one.
    for (std::uint64_t n = 1;; ++n) {
        // A new scope each round lets `n` count from the first step of this write. Round 1 fails
        // at once, round 2 gets one step further, and the first `n` beyond the last step succeeds
        // and ends the loop.
        fault::Scope scope;
        fault::arm_fail_nth(n, io_error(IoErrorKind::Other, "disk full"));
        auto written = write_file_atomic(target, "new bytes");
        if (written) {
            EXPECT_GT(n, 3u);  // at least open, write, flush and replace come before success
            break;
        }
        EXPECT_EQ(written.error().message, "disk full");
        EXPECT_EQ(test::read_file(target), "old") << "failure at call " << n;
    }
    EXPECT_EQ(test::read_file(target), "new bytes");
}

TEST(WriteFileAtomic, FailedReplaceLeavesTheSiblingWhichTheNextWriteTruncates)
{
    test::TempDir dir;
    auto target = dir / "pending-mutation.json";
    auto sibling = dir / "pending-mutation.atomic-tmp";
    // Longer than the next content, so a write that failed to truncate would leave old bytes
    // behind the `{}`.
    test::write_file(sibling, "a much longer leftover from an earlier failed write");
    {
        fault::Scope scope;
        // The fourth change is the replace: open, write, flush come first.
        fault::arm_fail_nth(4, io_error(IoErrorKind::Other, "replace refused"));
        auto written = write_file_atomic(target, "{}");
        ASSERT_FALSE(written);
        EXPECT_EQ(written.error().message, "replace refused");
    }
    EXPECT_FALSE(test::present(target));
    EXPECT_EQ(test::read_file(sibling), "{}");

    ASSERT_TRUE(write_file_atomic(target, "{\"schema\":1}"));
    EXPECT_EQ(test::read_file(target), "{\"schema\":1}");
    EXPECT_FALSE(test::present(sibling));
}

TEST(WriteFileAtomic, APathWithoutParentFails)
{
    test::TempDir dir;
    // `parent_path()` of a root returns the root itself, not an empty path, so looking for an
    // empty parent would not catch this case.
    auto root = dir.path().root_path();
    auto written = write_file_atomic(root, "x");
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error().message, "metadata has no parent");
}

#ifdef _WIN32
TEST(WriteFileAtomic, ATargetHeldOpenWithoutDeleteSharingIsNotReplaced)
{
    test::TempDir dir;
    auto target = dir / "installed.json";
    test::write_file(target, "old");
    {
        test::HeldOpenFile held(target);
        ASSERT_TRUE(held.ok());
        auto written = write_file_atomic(target, "new");
        ASSERT_FALSE(written);
        // 5 is ERROR_ACCESS_DENIED. The refusal comes at the replace, when the sibling already
        // holds all the new bytes.
        EXPECT_EQ(written.error().os_code, 5) << written.error().message;
    }
    EXPECT_EQ(test::read_file(target), "old");
    EXPECT_EQ(test::read_file(dir / "installed.atomic-tmp"), "new");
}
#endif

TEST(ReplaceFile, MovesFoldersWithinOneFolder)
{
    test::TempDir dir;
    ASSERT_TRUE(platform::create_directory(dir / "Foo.clap.halvex-new-1"));
    test::write_file(dir / "Foo.clap.halvex-new-1" / "inner.bin", "bundle");
    ASSERT_TRUE(replace_file(dir / "Foo.clap.halvex-new-1", dir / "Foo.clap"));
    EXPECT_EQ(test::read_file(dir / "Foo.clap" / "inner.bin"), "bundle");
    EXPECT_FALSE(test::present(dir / "Foo.clap.halvex-new-1"));
}

}  // namespace
}  // namespace halvex
