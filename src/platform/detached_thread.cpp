#include "platform/detached_thread.hpp"

#include "platform/system.hpp"

#include <atomic>
#include <system_error>
#include <thread>

namespace halvex {
namespace {

// Trivially destructible, so a thread that outlives main never meets a
// destroyed object here.
constinit std::atomic<std::size_t> live_threads { 0 };
constinit std::atomic<bool> any_started { false };

}  // namespace

bool start_detached_thread(std::move_only_function<void()> body)
{
    // Before the thread exists, so that whoever ends the process afterwards
    // sees it.
    any_started.store(true);
    live_threads.fetch_add(1);
    try {
        std::thread([body = std::move(body)]() mutable {
            body();
            // What the body holds (senders, services, sockets) is released
            // before the thread stops counting as live.
            body = nullptr;
            live_threads.fetch_sub(1);
        }).detach();
    } catch (const std::system_error&) {
        live_threads.fetch_sub(1);
        return false;
    }
    return true;
}

std::size_t live_detached_threads()
{
    return live_threads.load();
}

void end_process_if_threads_started(int status)
{
    // Not the live count: a body that has returned leaves its thread running
    // the per-thread clean-up, and the exit handlers (the TLS library's
    // among them) would free that state under it.
    if (any_started.load()) platform::end_process_now(status);
}

}  // namespace halvex
