#pragma once
// Threads nobody joins: the background tasks, the sign-in's helpers, the
// installer's waiter, the folder picker. The process counts them; once any
// has started, main ends the process at once rather than run exit handlers
// and static destructors (the TLS library's among them) under one.

#include <cstddef>
#include <functional>

namespace halvex {

// Runs `body` on a new detached thread. False when the system refused a
// thread; the body is then destroyed unrun.
bool start_detached_thread(std::move_only_function<void()> body);

// Detached threads whose bodies have not yet returned.
std::size_t live_detached_threads();

// For main once the window and the data folder are closed: when a detached
// thread has ever started, the process ends here at once with `status` (an
// install cut off is recovered at the next start from its journal);
// otherwise this returns and main returns `status` as usual. A thread whose
// body has returned is not gone yet: its thread-local clean-up (the TLS
// library's per-thread state among it) still runs for a moment, and nothing
// tells when it has ended.
void end_process_if_threads_started(int status);

}  // namespace halvex
