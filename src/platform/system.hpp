#pragma once
// Environment, clocks, process id and the system opener.

#include "base/io_error.hpp"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace halvex::platform {

// Environment variables as UTF-8. nullopt when unset (or not valid Unicode).
std::optional<std::string> get_env(std::string_view name);
bool set_env(std::string_view name, std::string_view value);
bool unset_env(std::string_view name);

// Wall clock in Unix milliseconds (may be negative before 1970).
std::int64_t unix_time_ms();
// Wall clock in Unix nanoseconds (may be negative before 1970).
std::int64_t unix_time_ns();
// Monotonic clock for intervals, in nanoseconds from an arbitrary start.
std::int64_t monotonic_ns();

std::uint32_t process_id();
// Whether a process with this id exists now. One that another user runs
// counts; 0 never does. Where the system cannot tell, the answer is yes. On
// POSIX a process that has ended but is not yet reaped by its parent still
// counts (its id is still taken); on Windows one that has ended does not,
// even while a handle keeps its id taken.
bool process_running(std::uint32_t pid);

// The user's profile folder (the Profile known folder; $HOME on POSIX).
std::optional<std::filesystem::path> user_profile_folder();

// The folder of files that programs share, for when the environment names
// none: "C:\Program Files\Common Files" on Windows, "/usr/lib" on POSIX.
std::filesystem::path default_common_files_folder();
// The names of the plug-in folders in it, as each system spells them: "CLAP"
// and "VST3" on Windows, "clap" and "vst3" on POSIX.
struct PluginFolderNames {
    std::string_view clap;
    std::string_view vst3;
};
PluginFolderNames plugin_folder_names();

// Hands a URL to the system's default handler and waits for the launcher to
// finish, for a few seconds at most. An error when the launcher cannot start,
// reports a failure or is still running when the wait ends.
IoResult<void> open_with_system_handler(std::string_view url);

// Ends the process at once with `status` after flushing standard output and
// error: no static destructors or exit handlers run, so threads that are
// still working never meet a destroyed object.
[[noreturn]] void end_process_now(int status);

// Whether this Windows process runs under Wine (whose ntdll exports its
// version); always false on POSIX.
bool running_under_wine();

}  // namespace halvex::platform
