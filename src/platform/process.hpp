#pragma once
// Child processes in the narrow form the Manager's own update needs: a
// program started with arguments that inherits this process's environment,
// working folder and standard streams (and no other handle), asked whether it
// has ended, waited for, and its exit code read. One implementation per
// platform (win32/, posix/).

#include "base/io_error.hpp"

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

namespace halvex::platform {

class Process {
public:
    Process() = default;
    Process(Process&& other) noexcept;
    Process& operator=(Process&& other) noexcept;
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;
    // Closes the handles; never waits for the process or ends it.
    ~Process();

    static IoResult<Process> start(const std::filesystem::path& program, std::span<const std::string> args);

    // Whether the process has ended, without waiting.
    IoResult<bool> try_wait();
    // Waits without limit for the process to end.
    IoResult<void> wait();
    // The exit code of an ended process. On POSIX a death by signal N reads
    // as 128 + N.
    IoResult<std::uint32_t> exit_code() const;
    // Releases the process and thread handles (POSIX: forgets the pid; a
    // process never waited for stays a zombie until this process ends).
    void close();
    bool is_open() const { return process_ != -1; }

private:
    std::intptr_t process_ = -1;  // process handle or pid
    std::intptr_t thread_ = -1;  // Windows: the main thread's handle
    bool ended_ = false;  // POSIX: reaped, `status_` holds the outcome
    int status_ = 0;
};

// Lets the owner alone read, write and run the file (POSIX mode 0700), as a
// freshly copied program needs before it can be started. Windows runs any
// program file: nothing to do there.
IoResult<void> make_owner_executable(const std::filesystem::path& p);

// Writes the bytes to this process's standard output at once (no buffering);
// errors, or no standard output at all, are ignored.
void write_standard_output(std::string_view bytes);

}  // namespace halvex::platform
