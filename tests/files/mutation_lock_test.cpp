#include "files/mutation_lock.hpp"
#include "platform/path_text.hpp"
#include "support/child_process.hpp"
#include "support/platform_setup.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

namespace halvex {
namespace {

// The assertion leaves this helper before `error()` is read on a lock that was granted, which
// would be undefined. It does not end the calling test.
void expect_busy(const Result<MutationLock>& lock)
{
    ASSERT_FALSE(lock);
    EXPECT_EQ(lock.error().code, "mutation_busy");
    EXPECT_EQ(lock.error().message, "Another Halvex Manager operation is running. Try again when it finishes.");
    EXPECT_EQ(lock.error().kind, ErrorKind::Local);
}

TEST(MutationLock, SecondAcquirerInTheSameProcessFailsUntilTheFirstIsDropped)
{
    test::TempDir dir;
    auto data = dir / "HalvexManager";  // created by the first acquire
    {
        auto first = acquire_mutation_lock(data);
        ASSERT_TRUE(first) << first.error().message;
        expect_busy(acquire_mutation_lock(data));
        expect_busy(acquire_mutation_lock(data));  // no waiting, no retry
    }
    auto again = acquire_mutation_lock(data);
    ASSERT_TRUE(again) << again.error().message;
    EXPECT_TRUE(std::filesystem::exists(data / "mutations.lock"));
}

TEST(MutationLock, ALeftoverLockFileIsReopenedAndItsContentKept)
{
    test::TempDir dir;
    test::write_file(dir / "mutations.lock", "stale content from an old run");
    {
        // The block releases the lock before the file is read, so the check does not depend on
        // whether a held lock blocks readers.
        auto lock = acquire_mutation_lock(dir.path());
        ASSERT_TRUE(lock) << lock.error().message;
    }
    EXPECT_EQ(test::read_file(dir / "mutations.lock"), "stale content from an old run");
}

TEST(MutationLock, MovedLockStaysHeldUntilItsLastOwnerGoes)
{
    test::TempDir dir;
    auto first = acquire_mutation_lock(dir.path());
    ASSERT_TRUE(first);
    std::optional<MutationLock> moved(std::move(*first));
    // Assigning an error destroys the moved-from lock. If that released anything, the next attempt
    // would succeed instead of being refused.
    first = std::unexpected(AppError {});  // the moved-from value goes first
    expect_busy(acquire_mutation_lock(dir.path()));
    moved.reset();
    EXPECT_TRUE(acquire_mutation_lock(dir.path()));
}

TEST(MutationLock, AnUncreatableDataFolderIsALocalError)
{
    test::TempDir dir;
    test::write_file(dir / "file", "x");
    auto lock = acquire_mutation_lock(dir / "file" / "data");
    ASSERT_FALSE(lock);
    EXPECT_EQ(lock.error().kind, ErrorKind::Local);
    // The empty code separates this failure from a busy lock, which has the same kind.
    EXPECT_EQ(lock.error().code, "");
    EXPECT_FALSE(lock.error().message.empty());
}

TEST(MutationLock, HeldByAnotherProcessUntilThatProcessIsKilled)
{
    test::TempDir dir;
    test::ChildProcess holder(test::helper_program("lock_holder"), { *platform::path_to_utf8(dir.path()) });
    ASSERT_TRUE(holder.started());
    ASSERT_EQ(holder.read_line(), "held");

    expect_busy(acquire_mutation_lock(dir.path()));

    // A second process is refused as well.
    test::ChildProcess second(test::helper_program("lock_holder"), { *platform::path_to_utf8(dir.path()) });
    ASSERT_TRUE(second.started());
    EXPECT_EQ(second.read_line(), "busy mutation_busy");
    EXPECT_EQ(second.wait(), 1);

    holder.kill();  // no release by the holder: the system frees the lock
    auto lock = acquire_mutation_lock(dir.path());
    EXPECT_TRUE(lock) << lock.error().message;
}

}  // namespace
}  // namespace halvex
