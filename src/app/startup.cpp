/*
 * Carries the startup result through recovery and on to a TaskRunner; a failure at either step,
 * once start_application sees it, leaves startup_error set, no runner and no announced update.
 */
#include "app/startup.hpp"

#include "install/recovery.hpp"
#include "local_state/settings.hpp"
#include "self_update/update_ready.hpp"

namespace halvex {

StartupState finish_recovery(StartupState startup)
{
    if (!startup) return startup;
    if (auto recovered = recover_at_startup(**startup); !recovered) return std::unexpected(recovered.error());
    return startup;
}

void load_saved_settings(UiState& state, Services& services)
{
    // If loading fails, the services keep the settings they already hold, and the form is filled
    // from those.
    if (auto settings = load_settings(services.data_folder)) services.replace_settings(std::move(*settings));
    state.settings = settings_snapshot(services);
    fill_folder_texts(state);
    state.settings_form.default_folders = default_folders();
}

std::optional<TaskRunner> start_application(UiState& state, StartupState startup, const TaskEventReceiver& events,
    std::shared_ptr<RepaintHandle> repaint, TaskLauncher launch)
{
    if (!startup) {
        // No sender is ever made, so no task can report anything.
        state.startup_error = startup.error().message;
        return std::nullopt;
    }
    // Reads the services through startup, so it must come before they are moved into the runner.
    load_saved_settings(state, **startup);
    TaskRunner runner { events.sender(), std::move(*startup), std::move(repaint), std::move(launch) };
    spawn_startup_check(runner);
    return runner;
}

void update_handshake(const UiState& state)
{
    if (!state.startup_error) announce_update_ready();
}

}  // namespace halvex
