#include "platform/system.hpp"
#include "support/child_process.hpp"
#include "support/platform_setup.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>
#include <limits>

namespace halvex {
namespace {

TEST(ProcessRunning, ThisProcessAndAChildWhileItRuns)
{
    EXPECT_TRUE(platform::process_running(platform::process_id()));
    test::TempDir folder;
    test::ChildProcess child(test::helper_program("lock_holder"), { folder.path().string() });
    ASSERT_EQ(child.read_line(), "held");
    EXPECT_TRUE(platform::process_running(child.pid()));
    child.kill();
    // Gone, although on Windows its id stays taken while a handle is open.
    EXPECT_FALSE(platform::process_running(child.pid()));
}

// Ids that a name on disk may hold but no program has: never a process group
// (POSIX reads 0 and anything beyond its pid range so) nor the idle process.
TEST(ProcessRunning, IdsOfNoProgram)
{
    EXPECT_FALSE(platform::process_running(0));
    EXPECT_FALSE(platform::process_running(std::numeric_limits<std::uint32_t>::max()));
}

}  // namespace
}  // namespace halvex
