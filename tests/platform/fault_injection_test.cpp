/*
 * Arms failures in the platform layer's file operations, then checks which calls fail, with what
 * error, and what is left on disk. Each test makes its TempDir first, opens a fault::Scope and
 * then arms one failure, so the setup stays out of the counts. From there on the calls must run in
 * the written order, since a failure is picked by its position.
 */
#include "files/dirs.hpp"
#include "platform/fault_injection.hpp"
#include "platform/fs.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

namespace halvex {
namespace {

TEST(FaultInjection, FailsOnlyTheNthMutatingCall)
{
    test::TempDir dir;
    fault::Scope scope;
    fault::arm_fail_nth(2, io_error(IoErrorKind::PermissionDenied, "injected"));
    // Reads are not counted.
    EXPECT_TRUE(platform::metadata(dir.path()));
    EXPECT_TRUE(platform::create_directory(dir / "a"));
    auto second = platform::create_directory(dir / "b");
    ASSERT_FALSE(second);
    EXPECT_EQ(second.error().message, "injected");
    EXPECT_EQ(second.error().kind, IoErrorKind::PermissionDenied);
    EXPECT_TRUE(platform::create_directory(dir / "c"));
    // The failed call counts as well: a, b and c make 3, the metadata read none.
    EXPECT_EQ(fault::mutating_calls(), 3u);
    EXPECT_FALSE(fault::crashed());
    EXPECT_FALSE(platform::metadata(dir / "b"));
}

TEST(FaultInjection, FailsTheNthCallOfOneOperation)
{
    test::TempDir dir;
    fault::Scope scope;
    fault::arm_fail_nth_of("flush", 2, io_error(IoErrorKind::Other, "injected"));
    auto a = platform::File::open(dir / "a", platform::File::Mode::CreateNew);
    auto b = platform::File::open(dir / "b", platform::File::Mode::CreateNew);
    ASSERT_TRUE(a && b);
    EXPECT_TRUE(a->write_all(std::string_view("x")));
    EXPECT_TRUE(a->flush());
    EXPECT_TRUE(b->write_all(std::string_view("y")));
    auto second = b->flush();
    ASSERT_FALSE(second);
    EXPECT_EQ(second.error().message, "injected");
    EXPECT_TRUE(a->flush());
    // Two opens, two writes and three flushes. The failing flush is the sixth change overall but
    // the second flush, across both files.
    EXPECT_EQ(fault::mutating_calls(), 7u);
}

TEST(FaultInjection, ACrashStopsEveryLaterChange)
{
    test::TempDir dir;
    // Made before the crash is armed, so that the refused removal has something to leave behind.
    test::write_file(dir / "keep", "x");
    fault::Scope scope;
    fault::arm_crash_from(1);
    EXPECT_FALSE(platform::create_directory(dir / "a"));
    EXPECT_FALSE(remove_path(dir / "keep"));
    EXPECT_FALSE(platform::File::open(dir / "new", platform::File::Mode::WriteTruncate));
    EXPECT_TRUE(fault::crashed());
    fault::disarm();
    EXPECT_EQ(test::read_file(dir / "keep"), "x");
    EXPECT_FALSE(platform::metadata(dir / "a"));
    EXPECT_FALSE(platform::metadata(dir / "new"));
}

}  // namespace
}  // namespace halvex
