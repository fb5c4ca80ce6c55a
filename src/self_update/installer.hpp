#pragma once
// Running the Manager's own installer: a copy of the verified file is started
// with the update switches and waited for; one that outlives the wait is left
// to a waiter thread that deletes the copy once it closes.

#include "base/error.hpp"
#include "platform/process.hpp"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace halvex {

inline constexpr std::string_view manager_installer_prefix = "halvex-manager-";
inline constexpr std::string_view manager_installer_suffix = "-setup.exe";
inline constexpr const char* manager_update_switch = "/MANAGERUPDATE";
inline constexpr const char* manager_no_restart_switch = "/NORESTART";

inline constexpr const char* installer_not_supported_message
    = "No supported Manager update package is published for this platform.";
inline constexpr const char* installer_failed_message
    = "The Manager installer was cancelled or failed. Your running Manager remains available.";
inline constexpr const char* installer_still_open_message
    = "The installer is still open. Finish or cancel it there before trying again.";

// How long the operation waits for the installer, and how often it looks.
struct InstallerTiming {
    std::chrono::milliseconds limit;
    std::chrono::milliseconds poll;
};
inline constexpr InstallerTiming installer_timing { std::chrono::seconds(900), std::chrono::milliseconds(200) };

// Longer than 14 bytes, beginning "halvex-manager-", ending "-setup.exe".
bool is_manager_installer_name(std::string_view name);
// "halvex-manager-update-{}.exe" with the Unix time in milliseconds (0 before
// 1970).
std::string installer_copy_name(std::int64_t unix_ms);

// What the waiter thread owns once the installer outlives the wait.
struct InstallerWait {
    platform::Process process;
    std::filesystem::path copy;
};

// Kind 7, empty code. The verified file itself is never run.
Result<void> run_manager_installer(
    const std::filesystem::path& verified_file, std::string_view name, const std::filesystem::path& staging_folder);
// The same with another wait, for tests.
Result<void> run_manager_installer(const std::filesystem::path& verified_file, std::string_view name,
    const std::filesystem::path& staging_folder, const InstallerTiming& timing);

// The waiter thread's body: waits without limit, deletes the copy, closes the
// handles. Every outcome is ignored.
void wait_for_installer_and_delete(InstallerWait wait);

}  // namespace halvex
