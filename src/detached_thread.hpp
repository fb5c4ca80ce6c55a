#pragma once
// Threads nobody joins: the background tasks, the sign-in's helpers, the
// installer's waiter, the folder picker. The process counts them, so that
// main can end at once while one still runs rather than run static
// destructors (the TLS library's among them) under it.

#include <cstddef>
#include <functional>

namespace halvex {

// Runs `body` on a new detached thread. False when the system refused a
// thread; the body is then destroyed unrun.
bool start_detached_thread(std::move_only_function<void()> body);

// Detached threads whose bodies have not yet returned.
std::size_t live_detached_threads();

// For main once the window and the data folder are closed: while a detached
// thread still runs, the process ends here at once (an install cut off is
// recovered at the next start from its journal); otherwise this returns and
// main returns `status` as usual.
void end_process_if_threads_live(int status);

}  // namespace halvex
