/*
 * Runs an installer from a private copy and reports how it ended. The copy is made in the staging
 * folder, started and polled until it ends or the limit passes. An installer that ends in time has
 * its exit code read and its copy deleted; one that does not is moved, with its copy's path, to a
 * detached thread that does the deleting later. The process and the path travel together, so one
 * owner at a time is responsible for both.
 */
#include "self_update/installer.hpp"

#include "manifest/manifest.hpp"
#include "platform/detached_thread.hpp"
#include "platform/fs.hpp"
#include "platform/path_text.hpp"

#include <algorithm>
#include <array>
#include <thread>

namespace halvex {

namespace {

// A copy that failed half-way is removed, unless the name was already taken:
// that file belongs to someone else.
Result<std::filesystem::path> copy_installer(
    const std::filesystem::path& verified_file, const std::filesystem::path& staging_folder)
{
    // The time keeps names apart; two copies within one millisecond would collide, and the second
    // fails with AlreadyExists.
    auto copy = staging_folder / installer_copy_name(unix_millis_now());
    auto made = platform::copy_file_new(verified_file, copy);
    // Runs after a successful copy, so the error reported below is that of the first step that
    // failed.
    if (made) made = platform::make_owner_executable(copy);
    if (!made) {
        if (made.error().kind != IoErrorKind::AlreadyExists) (void)platform::remove_entry(copy);
        return std::unexpected(AppError::with_context(
            ErrorKind::Local, "Could not copy the installer to " + platform::path_display(copy), made.error()));
    }
    return copy;
}

// Call this once try_wait has said the process ended, as the exit code is final only then.
Result<void> finish_installer(platform::Process& process, const std::filesystem::path& copy)
{
    // A failure leaves the copy.
    std::uint32_t code = TRY(AppError::with_context(ErrorKind::Local,
        "Could not read the exit code of the installer " + platform::path_display(copy), process.exit_code()));
    (void)platform::remove_entry(copy);
    process.close();
    // Tested after the copy is deleted and the process closed, so a cancelled installer is tidied
    // up like a successful one.
    if (code != 0) return std::unexpected(AppError::local(installer_failed_message));
    return {};
}

void hand_to_waiter(platform::Process process, std::filesystem::path copy)
{
    // Without a thread to wait the handles close here and the copy stays in
    // the staging folder.
    (void)start_detached_thread([wait = InstallerWait { std::move(process), std::move(copy) }]() mutable {
        // The lambda is mutable so that it can move its capture out; the body therefore has to run
        // just once.
        wait_for_installer_and_delete(std::move(wait));
    });
}

}  // namespace

bool is_manager_installer_name(std::string_view name)
{
    // Prefix and suffix may share their hyphen, so "halvex-manager-setup.exe" passes without a
    // version between them.
    return name.size() > 14 && name.starts_with(manager_installer_prefix) && name.ends_with(manager_installer_suffix);
}

std::string installer_copy_name(std::int64_t unix_ms)
{
    return "halvex-manager-update-" + std::to_string(std::max<std::int64_t>(unix_ms, 0)) + ".exe";
}

Result<void> run_manager_installer(
    const std::filesystem::path& verified_file, std::string_view name, const std::filesystem::path& staging_folder)
{
    return run_manager_installer(verified_file, name, staging_folder, installer_timing);
}

Result<void> run_manager_installer(const std::filesystem::path& verified_file, std::string_view name,
    const std::filesystem::path& staging_folder, const InstallerTiming& timing)
{
    // Checks the published name, not the file's path, and refuses before anything is copied or
    // started.
    if (!is_manager_installer_name(name)) return std::unexpected(AppError::local(installer_not_supported_message));
    auto copy = TRY(copy_installer(verified_file, staging_folder));
    const std::array<std::string, 2> switches { manager_update_switch, manager_no_restart_switch };
    // A process that cannot start leaves its copy, as a failed wait does.
    auto process = TRY(AppError::with_context(ErrorKind::Local,
        "Could not start the installer " + platform::path_display(copy), platform::Process::start(copy, switches)));

    // The steady clock keeps the limit true when the wall clock is changed during the wait.
    const auto started = std::chrono::steady_clock::now();
    for (;;) {
        bool ended = TRY(AppError::with_context(
            ErrorKind::Local, "Could not wait for the installer " + platform::path_display(copy), process.try_wait()));
        // Asked before the limit is tested, so an installer that ends during the last sleep still
        // counts as finished, and even a limit of 0 gets one look.
        if (ended) return finish_installer(process, copy);
        if (std::chrono::steady_clock::now() - started >= timing.limit) break;
        std::this_thread::sleep_for(timing.poll);
    }
    // Giving up does not stop the installer: it stays open for the user while the caller gets an
    // error.
    hand_to_waiter(std::move(process), std::move(copy));
    return std::unexpected(AppError::local(installer_still_open_message));
}

// Waiting has to come first, since Windows refuses to delete a program file that is still running.
void wait_for_installer_and_delete(InstallerWait wait)
{
    (void)wait.process.wait();
    (void)platform::remove_entry(wait.copy);
    wait.process.close();
}

}  // namespace halvex
