#include "platform/detached_thread.hpp"
#include "support/child_process.hpp"
#include "support/platform_setup.hpp"

#include <chrono>
#include <future>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <string>
#include <thread>

namespace halvex {
namespace {

using namespace std::chrono_literals;

bool wait_for_count(std::size_t count)
{
    for (int i = 0; i < 500 && live_detached_threads() != count; ++i)
        std::this_thread::sleep_for(10ms);
    return live_detached_threads() == count;
}

TEST(DetachedThread, CountsWhileTheBodyRunsAndReleasesWhatItHeldFirst)
{
    std::promise<void> go;
    auto held = std::make_shared<int>(7);
    std::weak_ptr<int> watch = held;
    ASSERT_TRUE(
        start_detached_thread([released = go.get_future(), held = std::move(held)]() mutable { released.wait(); }));
    EXPECT_EQ(live_detached_threads(), 1u);
    EXPECT_FALSE(watch.expired());
    go.set_value();
    ASSERT_TRUE(wait_for_count(0));
    // Once it no longer counts, nothing of the body is left for static
    // destructors to meet.
    EXPECT_TRUE(watch.expired());
}

TEST(DetachedThread, EveryThreadCountsUntilItsOwnBodyEnds)
{
    std::promise<void> first_go, second_go;
    ASSERT_TRUE(start_detached_thread([f = first_go.get_future()]() mutable { f.wait(); }));
    ASSERT_TRUE(start_detached_thread([f = second_go.get_future()]() mutable { f.wait(); }));
    EXPECT_EQ(live_detached_threads(), 2u);
    second_go.set_value();
    ASSERT_TRUE(wait_for_count(1));
    first_go.set_value();
    ASSERT_TRUE(wait_for_count(0));
}

// A body that has returned no longer counts, but its thread is still ending
// (thread-local clean-up, the TLS library's per-thread state): exit handlers
// run then would free that state under it. The process ends at once once any
// detached thread has started, and returns through main only when none has.
TEST(DetachedThread, TheProcessEndsAtOnceOnceAThreadHasStarted)
{
    struct Case {
        const char* mode;
        std::optional<std::string> after_closed;
        int status;
    };
    const Case cases[] = {
        { "--ended", std::nullopt, 0 },
        { "--none", "returned", 3 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        test::ChildProcess child(test::helper_program("task_outliver"), { c.mode });
        ASSERT_TRUE(child.started());
        EXPECT_EQ(child.read_line(), "closed 0");
        EXPECT_EQ(child.read_line(), c.after_closed);
        EXPECT_EQ(child.wait(), c.status);
    }
}

}  // namespace
}  // namespace halvex
