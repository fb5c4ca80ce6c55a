// POSIX child processes: posix_spawn with every descriptor above the
// standard three closed in the child.

#include "platform/process.hpp"

#include "base/try.hpp"
#include "platform/fault_injection.hpp"
#include "platform/posix/errors.hpp"

#include <cerrno>
#include <csignal>
#include <optional>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// Starts a child with posix_spawn, collects its wait status with waitpid and turns that status
// into an exit code. Process::start leaves the pid in process_; try_wait and wait both go through
// reap and record the outcome in ended_ and status_. exit_code reads those two, so one of the
// waits must have seen the end first. Two free functions besides set a file's mode and write to
// standard output.
extern char** environ;

namespace halvex::platform {

namespace {

class SpawnSetup {
public:
    SpawnSetup()
    {
        posix_spawn_file_actions_init(&actions_);
        posix_spawnattr_init(&attributes_);
    }
    ~SpawnSetup()
    {
        posix_spawn_file_actions_destroy(&actions_);
        posix_spawnattr_destroy(&attributes_);
    }
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;

    // Only the standard streams go to the child; it starts with no signal
    // blocked and SIGPIPE at its default, whatever this process set.
    int prepare()
    {
        if (int rc = posix_spawn_file_actions_addclosefrom_np(&actions_, 3)) return rc;
        sigset_t none;
        sigemptyset(&none);
        sigset_t pipe;
        sigemptyset(&pipe);
        sigaddset(&pipe, SIGPIPE);
        if (int rc = posix_spawnattr_setsigmask(&attributes_, &none)) return rc;
        if (int rc = posix_spawnattr_setsigdefault(&attributes_, &pipe)) return rc;
        // The mask and the default set take effect only with these flags; without them posix_spawn
        // ignores both.
        return posix_spawnattr_setflags(&attributes_, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    }
    const posix_spawn_file_actions_t* actions() const { return &actions_; }
    const posix_spawnattr_t* attributes() const { return &attributes_; }

private:
    posix_spawn_file_actions_t actions_;
    posix_spawnattr_t attributes_;
};

// The wait status once the process has ended; nullopt while it runs
// (only without `block`).
IoResult<std::optional<int>> reap(pid_t pid, bool block)
{
    for (;;) {
        int status = 0;
        pid_t got = ::waitpid(pid, &status, block ? 0 : WNOHANG);
        if (got == pid) return status;
        if (got == 0) return std::nullopt;
        if (errno != EINTR) return std::unexpected(posix::last_error());
    }
}

}  // namespace

IoResult<Process> Process::start(const std::filesystem::path& program, std::span<const std::string> args)
{
    // All strings are in place before argv takes pointers into them: a later insert could
    // reallocate the vector and leave those pointers dangling.
    std::vector<std::string> words { program.string() };
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& word : words) {
        // The child receives C strings, so an embedded NUL would silently cut the argument short.
        if (word.find('\0') != std::string::npos)
            return std::unexpected(io_error(IoErrorKind::InvalidInput, "Argument holds a NUL character"));
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);
    SpawnSetup setup;
    if (int rc = setup.prepare()) return std::unexpected(posix::error_from(rc));
    pid_t pid = 0;
    // No search path: the program is the file named, nothing else.
    int rc = ::posix_spawn(&pid, words[0].c_str(), setup.actions(), setup.attributes(), argv.data(), environ);
    // posix_spawn returns the error number itself, so rc is converted here, not errno.
    if (rc != 0) return std::unexpected(posix::error_from(rc));
    Process process;
    process.process_ = pid;
    return process;
}

IoResult<bool> Process::try_wait()
{
    // A child can be reaped only once; a second waitpid would fail or, with the pid reused, name
    // another child.
    if (ended_) return true;
    auto status = TRY(reap(static_cast<pid_t>(process_), false));
    if (!status) return false;
    ended_ = true;
    status_ = *status;
    return true;
}

IoResult<void> Process::wait()
{
    if (ended_) return {};
    status_ = TRY(reap(static_cast<pid_t>(process_), true)).value_or(0);
    ended_ = true;
    return {};
}

IoResult<std::uint32_t> Process::exit_code() const
{
    if (!ended_) return std::unexpected(io_error(IoErrorKind::InvalidInput, "The process has not ended"));
    // A child that exits with 3 gives 3; one killed by SIGKILL, signal 9, gives 128 + 9 = 137.
    if (WIFEXITED(status_)) return static_cast<std::uint32_t>(WEXITSTATUS(status_));
    if (WIFSIGNALED(status_)) return static_cast<std::uint32_t>(128 + WTERMSIG(status_));
    return std::unexpected(io_error(IoErrorKind::Other, "The process ended in an unknown way"));
}

void Process::close()
{
    // status_ keeps its old value, but exit_code refuses to read it while ended_ is false.
    process_ = -1;
    ended_ = false;
}

IoResult<void> make_owner_executable(const std::filesystem::path& p)
{
    TRY(fault::check("set_attributes"));
    if (::chmod(p.c_str(), 0700) != 0) return std::unexpected(posix::last_error());
    return {};
}

void write_standard_output(std::string_view bytes)
{
    while (!bytes.empty()) {
        ssize_t n = ::write(STDOUT_FILENO, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        // A write may take only part of the bytes: with 10 offered and 4 taken, the next round
        // starts at the fifth.
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

}  // namespace halvex::platform
