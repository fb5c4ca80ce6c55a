#include "files/dirs.hpp"
#include "files/in_use.hpp"
#include "platform/fault_injection.hpp"
#include "support/platform_setup.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

namespace halvex {
namespace {

// Free: a value without a reason.
bool free_to_move(const IoResult<std::optional<std::string>>& probed)
{
    return probed && !*probed;
}

TEST(InUse, MissingAndClosedPathsAreFree)
{
    test::TempDir dir;
    EXPECT_TRUE(free_to_move(in_use_reason(dir / "missing.clap")));
    test::write_file(dir / "Foo.clap", "x");
    EXPECT_TRUE(free_to_move(in_use_reason(dir / "Foo.clap")));
    ASSERT_TRUE(create_dir_with_existing_ancestor(dir / "Foo.vst3" / "Contents"));
    test::write_file(dir / "Foo.vst3" / "Contents" / "bin", "x");
    EXPECT_TRUE(free_to_move(in_use_reason(dir / "Foo.vst3")));
    EXPECT_EQ(test::read_file(dir / "Foo.vst3" / "Contents" / "bin"), "x");  // the probe moved nothing
}

// Only a hold of another program is "in use"; every other refusal of the
// rename is handed back as it is, for the operation to report.
TEST(InUse, OnlyAHoldOfAnotherProgramIsInUse)
{
    test::TempDir dir;
    test::write_file(dir / "Foo.clap", "x");
    const IoError cases[] = {
        { IoErrorKind::Other, 30, "Read-only file system (os error 30)" },
        { IoErrorKind::PermissionDenied, 5, "Access is denied. (os error 5)" },
        { IoErrorKind::NotFound, 2, "No such file or directory (os error 2)" },
    };
    for (const auto& error : cases) {
        SCOPED_TRACE(error.message);
        fault::Scope scope;
        fault::arm_fail_nth_of("rename_onto_itself", 1, error);
        auto probed = in_use_reason(dir / "Foo.clap");
        ASSERT_FALSE(probed);
        EXPECT_EQ(probed.error().kind, error.kind);
        EXPECT_EQ(probed.error().message, error.message);
    }
    fault::Scope scope;
    fault::arm_fail_nth_of("rename_onto_itself", 1, { IoErrorKind::InUse, 32, "held (os error 32)" });
    auto probed = in_use_reason(dir / "Foo.clap");
    ASSERT_TRUE(probed && *probed);
    EXPECT_EQ(**probed, "the operating system reports it is in use (held (os error 32))");
}

#ifdef _WIN32
TEST(InUse, AFileHeldWithoutDeleteSharingIsInUse)
{
    test::TempDir dir;
    test::write_file(dir / "Foo.clap", "x");
    {
        test::HeldOpenFile held(dir / "Foo.clap");
        ASSERT_TRUE(held.ok());
        auto reason = in_use_reason(dir / "Foo.clap");
        ASSERT_TRUE(reason && *reason);
        EXPECT_TRUE((*reason)->starts_with("the operating system reports it is in use (")) << **reason;
        EXPECT_TRUE((*reason)->ends_with(")")) << **reason;
    }
    EXPECT_TRUE(free_to_move(in_use_reason(dir / "Foo.clap")));
}
#else
TEST(InUse, PosixHasNoSharingModesSoAnOpenFileIsFree)
{
    test::TempDir dir;
    test::write_file(dir / "Foo.clap", "x");
    test::HeldOpenFile held(dir / "Foo.clap");
    ASSERT_TRUE(held.ok());
    EXPECT_TRUE(free_to_move(in_use_reason(dir / "Foo.clap")));
}
#endif

}  // namespace
}  // namespace halvex
