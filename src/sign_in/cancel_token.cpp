/*
 * Makes waits cancellable by sleeping in short steps, and turns a number of seconds into a wait
 * that cannot overflow.
 */
#include "sign_in/cancel_token.hpp"

#include <limits>
#include <thread>

namespace halvex {

bool FlagCancelToken::wait_unless_cancelled(std::chrono::nanoseconds duration)
{
    std::chrono::nanoseconds slept { 0 };
    while (slept < duration) {
        if (flag_.load(std::memory_order_acquire)) return false;
        std::this_thread::sleep_for(cancel_poll_step);
        slept += cancel_poll_step;
    }
    // Catches a cancel set during the last step, and is the whole test for a zero wait. A 300 ms
    // wait takes two steps, so at least 400 ms.
    return !flag_.load(std::memory_order_acquire);
}

AppError sign_in_cancelled()
{
    return AppError::sign_in("cancelled", "Sign-in was cancelled.");
}

std::chrono::nanoseconds seconds_as_wait(std::uint64_t seconds)
{
    // Kept well below the clock's range so that adding a step never wraps.
    constexpr std::uint64_t max_seconds = std::numeric_limits<std::int64_t>::max() / 1'000'000'000 / 2;
    return std::chrono::seconds(static_cast<std::int64_t>(std::min(seconds, max_seconds)));
}

}  // namespace halvex
