/*
 * Keeps one pending immediate request and one pending deadline behind a mutex, so worker threads
 * can ask for frames while the event loop polls with take_due and sleeps until next_deadline.
 */
#include "ui/shell/repaint.hpp"

namespace halvex::ui {

void RepaintSignal::request_repaint()
{
    std::lock_guard lock(mutex_);
    now_ = true;
    // The waker runs with the mutex held, so it must not call back into this object, and none is
    // running once detach returns.
    if (wake_) wake_();
}

void RepaintSignal::request_repaint_after(std::chrono::nanoseconds delay)
{
    std::lock_guard lock(mutex_);
    auto at = Clock::now() + std::max(delay, std::chrono::nanoseconds::zero());
    if (at_ && *at_ <= at) return;
    at_ = at;
    if (wake_) wake_();  // the loop recomputes how long it may sleep
}

void RepaintSignal::attach(std::function<void()> wake)
{
    std::lock_guard lock(mutex_);
    wake_ = std::move(wake);
}

void RepaintSignal::detach()
{
    std::lock_guard lock(mutex_);
    wake_ = nullptr;
}

bool RepaintSignal::take_due(Clock::time_point now)
{
    std::lock_guard lock(mutex_);
    bool due = now_ || (at_ && *at_ <= now);
    if (due) {
        now_ = false;
        if (at_ && *at_ <= now) at_.reset();
    }
    return due;
}

std::optional<RepaintSignal::Clock::time_point> RepaintSignal::next_deadline() const
{
    std::lock_guard lock(mutex_);
    if (now_) return Clock::time_point::min();
    return at_;
}

}  // namespace halvex::ui
