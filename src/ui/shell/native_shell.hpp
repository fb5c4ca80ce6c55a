#pragma once
// The GUI shell: opens the native window and runs the event loop, calling the
// application object's per-frame update. Frames run only on input, on a
// repaint request or when a requested delay ends; an idle window sleeps.

#include "base/error.hpp"
#include "ui/shell/gui_context.hpp"
#include "ui/shell/image.hpp"

#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace halvex::ui {

struct WindowOptions {
    std::string title;
    std::string app_id;
    RgbaImage icon;
    ImVec2 inner_size { 1280, 800 };
    ImVec2 min_inner_size { 960, 600 };
    bool decorated = true;
};

class AppObject {
public:
    virtual ~AppObject() = default;
    virtual void update(GuiContext& context) = 0;
};

struct CreationContext {
    GuiContext& gui;
};

using AppCreator = std::function<std::unique_ptr<AppObject>(CreationContext&)>;

// Observers for benchmarks and tests.
struct ShellHooks {
    std::function<void()> after_first_present;
};

// Returns when the window has closed; an error when it cannot be opened.
Result<void> run_native(std::string_view app_name, WindowOptions options, AppCreator create_app, ShellHooks hooks = {});

}  // namespace halvex::ui
