#pragma once
// Repaint requests that any thread may make. The window's event loop attaches
// a waker; a request made after the window is gone does nothing.

#include "app/tasks/repaint_handle.hpp"

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace halvex::ui {

class RepaintSignal final : public halvex::RepaintHandle {
public:
    using Clock = std::chrono::steady_clock;

    void request_repaint() override;
    // A frame once the delay has passed (the earliest of several requests wins).
    void request_repaint_after(std::chrono::nanoseconds delay);

    // The event loop's side.
    void attach(std::function<void()> wake);
    void detach();
    // Whether a frame is due at `now`; clears what it reports.
    bool take_due(Clock::time_point now);
    // The instant the loop must wake at the latest (nullopt: none asked for).
    std::optional<Clock::time_point> next_deadline() const;

private:
    mutable std::mutex mutex_;
    std::function<void()> wake_;
    bool now_ = false;
    std::optional<Clock::time_point> at_;
};

// Shared, so a worker may keep it past the window's life (the task runner
// holds it as a halvex::RepaintHandle).
using RepaintHandle = std::shared_ptr<RepaintSignal>;

}  // namespace halvex::ui
