#pragma once
// The two interfaces a website sign-in task hands to the sign-in roads: the
// cancel token every wait sleeps through, and the device-code notifier.

#include "base/error.hpp"

#include <atomic>
#include <chrono>

namespace halvex {

using namespace std::chrono_literals;

class CancelToken {
public:
    virtual ~CancelToken() = default;
    // True when the whole wait passed without cancel; false as soon as the
    // cancel is seen. A zero wait is a plain test.
    virtual bool wait_unless_cancelled(std::chrono::nanoseconds duration) = 0;
};

// Sleeps in whole 200 ms steps and looks at the flag before each.
class FlagCancelToken final : public CancelToken {
public:
    explicit FlagCancelToken(const std::atomic<bool>& flag)
        : flag_(flag)
    {
    }
    bool wait_unless_cancelled(std::chrono::nanoseconds duration) override;

private:
    const std::atomic<bool>& flag_;
};

inline constexpr std::chrono::milliseconds cancel_poll_step = 200ms;

// Kind 3, "cancelled", "Sign-in was cancelled."
AppError sign_in_cancelled();

// Seconds as a wait; saturates rather than wrap for absurd values.
std::chrono::nanoseconds seconds_as_wait(std::uint64_t seconds);

}  // namespace halvex
