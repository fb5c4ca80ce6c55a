// POSIX implementation of environment, clocks and the system opener.

#include "platform/system.hpp"

#include "base/utf.hpp"
#include "platform/posix/errors.hpp"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <pwd.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <system_error>
#include <thread>
#include <time.h>
#include <unistd.h>

extern char** environ;

namespace halvex::platform {

std::optional<std::string> get_env(std::string_view name)
{
    // A string_view need not end in NUL, so the name is copied first.
    const char* v = std::getenv(std::string(name).c_str());
    // An unset variable and one that is not valid UTF-8 both give nullopt; a variable set to
    // nothing gives an empty string.
    if (!v || !is_valid_utf8(v)) return std::nullopt;
    return std::string(v);
}

bool set_env(std::string_view name, std::string_view value)
{
    // The 1 lets the new value replace an existing one.
    return ::setenv(std::string(name).c_str(), std::string(value).c_str(), 1) == 0;
}

bool unset_env(std::string_view name)
{
    return ::unsetenv(std::string(name).c_str()) == 0;
}

std::int64_t unix_time_ms()
{
    struct timespec ts;
    ::clock_gettime(CLOCK_REALTIME, &ts);
    // Floor division so that times before 1970 round down, as on Windows.
    std::int64_t ms = static_cast<std::int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
    // tv_nsec is never negative, so adding it already rounds down: half a millisecond before 1970
    // is -1 s plus 999500000 ns, giving -1000 + 999 = -1.
    return ms;
}

std::int64_t unix_time_ns()
{
    struct timespec ts;
    ::clock_gettime(CLOCK_REALTIME, &ts);
    // Nanoseconds since 1970 fit in 64 signed bits until the year 2262.
    return static_cast<std::int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// The starting point is arbitrary, so only differences between two readings mean anything. Setting
// the system clock does not make it jump.
std::int64_t monotonic_ns()
{
    struct timespec ts;
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

std::uint32_t process_id()
{
    return static_cast<std::uint32_t>(::getpid());
}

bool process_running(std::uint32_t pid)
{
    // 0, and anything a pid_t reads as negative, would address a process
    // group instead of one process.
    if (pid == 0 || pid > static_cast<std::uint32_t>(std::numeric_limits<pid_t>::max())) return false;
    if (::kill(static_cast<pid_t>(pid), 0) == 0) return true;
    return errno != ESRCH;  // EPERM: it runs as another user
}

std::optional<std::filesystem::path> user_profile_folder()
{
    // An empty HOME counts as unset and falls through to the user database.
    if (const char* home = std::getenv("HOME"); home && *home) return std::filesystem::path(home);
    struct passwd pw;
    struct passwd* found = nullptr;
    char buffer[4096];
    // A user without an entry gives return value 0 but a null `found`, so both are checked. pw_dir
    // points into `buffer`, so the path is built before returning.
    if (::getpwuid_r(::getuid(), &pw, buffer, sizeof buffer, &found) == 0 && found && found->pw_dir)
        return std::filesystem::path(found->pw_dir);
    return std::nullopt;
}

std::filesystem::path default_common_files_folder()
{
    return "/usr/lib";
}

PluginFolderNames plugin_folder_names()
{
    return { "clap", "vst3" };
}

namespace {

constexpr std::chrono::seconds opener_wait_limit { 3 };

// Waits for the child on a thread of its own, so it leaves no zombie.
void reap_later(pid_t pid)
{
    try {
        std::thread([pid] {
            int status = 0;
            while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) { }
        }).detach();
    } catch (const std::system_error&) {
        // No thread: the child stays a zombie until this process ends.
    }
}

}  // namespace

IoResult<void> open_with_system_handler(std::string_view url)
{
    // The URL is one argument of xdg-open: no shell ever sees it.
    std::string arg(url);
    if (arg.find('\0') != std::string::npos)
        return std::unexpected(io_error(IoErrorKind::InvalidInput, "URL contains a null character"));
    char prog[] = "xdg-open";
    char* argv[] = { prog, arg.data(), nullptr };
    pid_t pid;
    int rc = ::posix_spawnp(&pid, prog, nullptr, nullptr, argv, environ);
    if (rc != 0) return std::unexpected(posix::error_from(rc));
    // A launcher that stays in the foreground must not hold the caller (the
    // UI thread among them): after a few seconds it is left to a reaper.
    int status = 0;
    auto give_up = std::chrono::steady_clock::now() + opener_wait_limit;
    for (;;) {
        pid_t got = ::waitpid(pid, &status, WNOHANG);
        if (got == pid) break;
        if (got < 0 && errno != EINTR) return std::unexpected(posix::last_error());
        if (std::chrono::steady_clock::now() >= give_up) {
            reap_later(pid);
            return std::unexpected(io_error(IoErrorKind::Other,
                "xdg-open did not finish within " + std::to_string(opener_wait_limit.count()) + " s"));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return {};
    std::string how
        = WIFEXITED(status) ? "exited with status " + std::to_string(WEXITSTATUS(status)) : "was stopped by a signal";
    return std::unexpected(io_error(IoErrorKind::Other, "xdg-open " + how));
}

[[noreturn]] void end_process_now(int status)
{
    // _exit skips exit handlers, static destructors and stdio flushing, so these two streams are
    // flushed by hand; data buffered in other streams is lost.
    std::fflush(stdout);
    std::fflush(stderr);
    _exit(status);
}

bool running_under_wine()
{
    return false;
}

}  // namespace halvex::platform
