#pragma once
// A seam for tests of journaled changes: every call of the platform layer that
// changes the disk passes `check` first. Armed, the N-th such call (counted
// from arming, 1-based) fails with a chosen error, or every call from the N-th
// on fails as if the process had died there, so that no later clean-up can
// touch the disk either.
//
// Only a build with the tests has it (HALVEX_FAULT_SEAM, set by the build when
// it builds the tests): in the program built alone `check` is empty and every
// flush reaches the disk.

#include "base/io_error.hpp"

#ifdef HALVEX_FAULT_SEAM
#include <atomic>
#include <cstdint>
#include <string_view>
#endif

namespace halvex::fault {

#ifdef HALVEX_FAULT_SEAM

void arm_fail_nth(std::uint64_t nth, IoError error);
// Fails the N-th call (1-based) of one operation only ("flush", "write", ...),
// whatever other calls happen in between: for work spread over threads.
void arm_fail_nth_of(std::string_view operation, std::uint64_t nth, IoError error);
void arm_crash_from(std::uint64_t nth);
void disarm();
// Mutating calls seen since the last arm or disarm.
std::uint64_t mutating_calls();
// Whether a simulated crash has happened since arming.
bool crashed();

namespace detail {
// Whether anything is armed: read without a lock, so that the flush threads
// of a test that arms nothing do not queue on one mutex.
extern std::atomic<bool> armed;
IoResult<void> check_armed(const char* operation);
}  // namespace detail

// Called by the platform layer before each mutating call.
inline IoResult<void> check(const char* operation)
{
    if (!detail::armed.load(std::memory_order_acquire)) return {};
    return detail::check_armed(operation);
}

// Whether flushes to stable storage are left out (their `check` still runs).
// They guard against power loss, which no test simulates; the crash sweeps,
// which make thousands of changes, would otherwise wait on the disk.
bool flushes_skipped();

// Disarms on scope exit.
class Scope {
public:
    Scope() = default;
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;
    ~Scope() { disarm(); }
};

// Skips flushes while it lives.
class SkipFlushes {
public:
    SkipFlushes();
    SkipFlushes(const SkipFlushes&) = delete;
    SkipFlushes& operator=(const SkipFlushes&) = delete;
    ~SkipFlushes();
};

#else

// The program built alone: nothing to fail, and every flush happens.
inline IoResult<void> check(const char*)
{
    return {};
}

constexpr bool flushes_skipped()
{
    return false;
}

#endif

}  // namespace halvex::fault
