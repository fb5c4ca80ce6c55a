#pragma once
// Start-up on the UI thread before the first frame: the recovery of what an
// interrupted install left, the saved settings, the start-up task; and the
// update handshake each frame of a copy that started.

#include "app/state.hpp"
#include "app/tasks/channel.hpp"
#include "app/tasks/repaint_handle.hpp"
#include "app/tasks/runner.hpp"
#include "base/error.hpp"
#include "services/services.hpp"

#include <memory>
#include <optional>

namespace halvex {

// Either the services or the error that stopped start-up.
using StartupState = Result<std::shared_ptr<Services>>;

// Finishes an install or uninstall that was cut off, under the mutation
// lock. When it fails (another running copy holds the lock, say) the
// services go and its error becomes the start-up error.
StartupState finish_recovery(StartupState startup);

// Loads settings.json into the services (the defaults stay when there is
// nothing to load) and into the state: the settings, their folder texts and
// the default folders, worked out here once so that no frame reads the
// environment.
void load_saved_settings(UiState& state, Services& services);

// With services: the saved settings, then the start-up task on a runner of
// its own, which is returned. With a start-up error: the state shows it and
// nothing else happens; no settings are read and no task can ever start.
std::optional<TaskRunner> start_application(UiState& state, StartupState startup, const TaskEventReceiver& events,
    std::shared_ptr<RepaintHandle> repaint, TaskLauncher launch);

// The handshake with the installer that started this copy, made every
// frame once start-up went well: the line goes out at the first call, and
// every later one only reads a flag.
void update_handshake(const UiState& state);

}  // namespace halvex
