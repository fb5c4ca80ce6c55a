#pragma once
// The application object the GUI shell drives: built once before the first
// frame, then one update per frame that takes in the task events, draws the
// whole window, applies the queued actions and keeps the periodic manifest
// check and the floating notice going.

#include "app/actions.hpp"
#include "app/startup.hpp"
#include "app/tasks/channel.hpp"
#include "app/tasks/runner.hpp"
#include "base/error.hpp"
#include "services/services.hpp"
#include "ui/panels/screens.hpp"
#include "ui/shell/native_shell.hpp"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace halvex::ui {

inline constexpr auto notice_timeout = std::chrono::seconds(7);

// What production takes from the system and tests replace.
struct AppOptions {
    TaskLauncher launch = detached_thread_launcher();
    std::function<MonotonicInstant()> now = [] { return std::chrono::steady_clock::now(); };
    Panels panels;
};

class App final : public AppObject {
public:
    explicit App(AppOptions app_options)
        : options(std::move(app_options))
    {
    }
    void update(GuiContext& context) override;  // forwards to app_update

    UiState ui_state = ui_state_new(std::nullopt);
    TextureHandle felt;
    TaskEventReceiver task_events;
    std::optional<TaskRunner> task_runner;  // none after a start-up error
    bool focused = true;  // in the last frame; the start-up task reads the records first
    AppOptions options;
};

std::unique_ptr<App> app_new(GuiContext& context, StartupState startup, AppOptions options = {});
void app_update(App& app, GuiContext& context);
// Applies the actions in order; without a task runner they are all dropped.
void dispatch_actions(App& app, std::vector<AppAction> actions);

// The main window: title, application id, icon, 1280 × 800 and at least
// 960 × 600, without the system's frame.
WindowOptions main_window_options();

}  // namespace halvex::ui
