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
    EXPECT_EQ(fault::mutating_calls(), 3u);
    EXPECT_FALSE(fault::crashed());
    EXPECT_FALSE(platform::metadata(dir / "b"));
}

TEST(FaultInjection, ACrashStopsEveryLaterChange)
{
    test::TempDir dir;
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
