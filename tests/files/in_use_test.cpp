/*
 * Asks `in_use_reason` about missing, closed and open paths: an empty result means free, and a
 * held file on Windows gives a text that says why.
 */
#include "files/dirs.hpp"
#include "files/in_use.hpp"
#include "support/platform_setup.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

namespace halvex {
namespace {

TEST(InUse, MissingAndClosedPathsAreFree)
{
    test::TempDir dir;
    EXPECT_FALSE(in_use_reason(dir / "missing.clap"));
    test::write_file(dir / "Foo.clap", "x");
    EXPECT_FALSE(in_use_reason(dir / "Foo.clap"));
    ASSERT_TRUE(create_dir_with_existing_ancestor(dir / "Foo.vst3" / "Contents"));
    test::write_file(dir / "Foo.vst3" / "Contents" / "bin", "x");
    EXPECT_FALSE(in_use_reason(dir / "Foo.vst3"));
    EXPECT_EQ(test::read_file(dir / "Foo.vst3" / "Contents" / "bin"), "x");  // the probe moved nothing
}

#ifdef _WIN32
TEST(InUse, AFileHeldWithoutDeleteSharingIsInUse)
{
    test::TempDir dir;
    test::write_file(dir / "Foo.clap", "x");
    {
        // The handle closes at the end of this block, so the check after it shows that the answer
        // follows the current state of the file.
        test::HeldOpenFile held(dir / "Foo.clap");
        ASSERT_TRUE(held.ok());
        auto reason = in_use_reason(dir / "Foo.clap");
        ASSERT_TRUE(reason);
        // Only the fixed words and the closing bracket are compared, as the detail between them
        // may vary.
        EXPECT_TRUE(reason->starts_with("the operating system reports it is in use (")) << *reason;
        EXPECT_TRUE(reason->ends_with(")")) << *reason;
    }
    EXPECT_FALSE(in_use_reason(dir / "Foo.clap"));
}
#else
TEST(InUse, PosixHasNoSharingModesSoAnOpenFileIsFree)
{
    test::TempDir dir;
    test::write_file(dir / "Foo.clap", "x");
    // An open descriptor on POSIX does not stop the file from being renamed or deleted.
    test::HeldOpenFile held(dir / "Foo.clap");
    ASSERT_TRUE(held.ok());
    EXPECT_FALSE(in_use_reason(dir / "Foo.clap"));
}
#endif

}  // namespace
}  // namespace halvex
