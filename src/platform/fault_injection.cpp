/*
 * Counts the disk-changing calls that reach `check` while armed and decides which of them fail.
 * The arming functions, disarm, the readers and check_armed share one State under its mutex, so
 * one thread can arm or read while others are being counted. The atomic armed flag is a gate in
 * front of that lock, and skipping flushes is a separate flag that leaves the counts alone.
 */
#include "platform/fault_injection.hpp"

// Compiled only with the seam: the program built alone has none of it.
#ifdef HALVEX_FAULT_SEAM

#include <mutex>
#include <string>

namespace halvex::fault {

std::atomic<bool> detail::armed { false };

namespace {

enum class Mode { Off, FailNth, FailNthOf, CrashFrom };

struct State {
    std::mutex mutex;
    Mode mode = Mode::Off;
    std::uint64_t nth = 0;
    std::uint64_t calls = 0;
    std::string operation;  // FailNthOf: the operation counted
    std::uint64_t operation_calls = 0;
    bool crashed = false;
    IoError error;
};

State& state()
{
    static State s;
    return s;
}

std::atomic<bool> skip_flushes { false };

// Every arming starts the counts afresh; the caller holds the mutex.
void rearm(State& s, Mode mode, std::uint64_t nth, IoError error, std::string_view operation = {})
{
    // The caller's lock makes a thread that sees the flag early wait in check_armed until the
    // settings below are complete.
    detail::armed.store(true, std::memory_order_release);
    s.mode = mode;
    s.nth = nth;
    s.calls = 0;
    s.operation = operation;
    s.operation_calls = 0;
    s.crashed = false;
    s.error = std::move(error);
}

}  // namespace

void arm_fail_nth(std::uint64_t nth, IoError error)
{
    auto& s = state();
    std::lock_guard lock(s.mutex);
    rearm(s, Mode::FailNth, nth, std::move(error));
}

void arm_fail_nth_of(std::string_view operation, std::uint64_t nth, IoError error)
{
    auto& s = state();
    std::lock_guard lock(s.mutex);
    rearm(s, Mode::FailNthOf, nth, std::move(error), operation);
}

void arm_crash_from(std::uint64_t nth)
{
    auto& s = state();
    std::lock_guard lock(s.mutex);
    rearm(s, Mode::CrashFrom, nth, {});
}

void disarm()
{
    auto& s = state();
    std::lock_guard lock(s.mutex);
    detail::armed.store(false, std::memory_order_release);
    s.mode = Mode::Off;
    s.calls = 0;
    s.crashed = false;
}

std::uint64_t mutating_calls()
{
    auto& s = state();
    std::lock_guard lock(s.mutex);
    return s.calls;
}

bool crashed()
{
    auto& s = state();
    std::lock_guard lock(s.mutex);
    return s.crashed;
}

IoResult<void> detail::check_armed(const char* operation)
{
    auto& s = state();
    std::lock_guard lock(s.mutex);
    // A thread may have seen the flag just before disarm cleared it; its call then passes
    // uncounted.
    if (s.mode == Mode::Off) return {};
    ++s.calls;
    if (s.mode == Mode::FailNth && s.calls == s.nth) return std::unexpected(s.error);
    // The order of the tests counts matching names only: for the 2nd "flush", the calls write,
    // flush, write, flush fail at the fourth.
    if (s.mode == Mode::FailNthOf && s.operation == operation && ++s.operation_calls == s.nth)
        return std::unexpected(s.error);
    // With nth 3, calls 1 and 2 pass, and 3, 4 and later ones fail until disarm or a new arming.
    if (s.mode == Mode::CrashFrom && s.calls >= s.nth) {
        s.crashed = true;
        return std::unexpected(io_error(IoErrorKind::Other, std::string("simulated crash before ") + operation));
    }
    return {};
}

bool flushes_skipped()
{
    return skip_flushes.load(std::memory_order_relaxed);
}

SkipFlushes::SkipFlushes()
{
    skip_flushes = true;
}

SkipFlushes::~SkipFlushes()
{
    skip_flushes = false;
}

}  // namespace halvex::fault

#endif
