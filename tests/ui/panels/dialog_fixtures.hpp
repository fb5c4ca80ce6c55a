#pragma once
// Headless frames of one dialog with the application's fonts and theme, the
// queued actions by name, and clicks on widgets found in the accessibility
// list.

#include "app/actions.hpp"
#include "support/headless_gui.hpp"
#include "ui/look/fonts.hpp"

#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace halvex::test {

inline std::string action_name(const AppAction& action)
{
    static const char* names[] = { "SignInWithBrowser", "CancelSignIn", "CancelHostWait", "SignInWithPassword",
        "SignOut", "CheckForUpdates", "CheckManifest", "RequestOperation", "RequestVersionOperation", "ShowVersions",
        "FindExistingInstallation", "ManageInstallation", "CloseVersions", "ConfirmOperation", "DismissDialogs",
        "OpenSettings", "CloseSettings", "SaveSettings", "ClearLog", "OpenWebsite", "ReportError", "ReloadRecords" };
    static_assert(std::size(names) == std::variant_size_v<AppAction>);
    return names[action.index()];
}

// Draws the dialog each frame and keeps every action it queued.
class DialogHarness {
public:
    using Draw = std::function<std::vector<AppAction>(ui::GuiContext&)>;

    explicit DialogHarness(Draw draw, ImVec2 screen = { 1280, 800 })
        : gui_(screen)
        , draw_(std::move(draw))
    {
        ui::install_fonts_and_theme(gui_.context());
    }

    HeadlessGui& gui() { return gui_; }

    // Runs n frames; the last frame's output.
    FrameOutput run(int n = 1)
    {
        FrameOutput out;
        for (int i = 0; i < n; ++i)
            out = gui_.frame([&](ui::GuiContext& c) {
                for (auto& a : draw_(c))
                    queued_.push_back(action_name(a));
            });
        last_ = out;
        return out;
    }

    // The names queued since the last call.
    std::vector<std::string> take() { return std::exchange(queued_, {}); }

    const ui::AccessNode* node(std::string_view label) const { return last_.node(label); }
    const FrameOutput& last() const { return last_; }

    // Clicks the centre of the widget announced under `label` and lets the
    // click land; false when no such widget was drawn.
    bool click(std::string_view label, int index = 0)
    {
        const ui::AccessNode* n = nullptr;
        for (const auto& candidate : last_.accessibility)
            if (candidate.label == label && index-- == 0) n = &candidate;
        if (!n) return false;
        gui_.click({ (n->min.x + n->max.x) * 0.5f, (n->min.y + n->max.y) * 0.5f });
        run(3);
        return true;
    }

    void tap(ImGuiKey key)
    {
        gui_.tap_key(key);
        run(3);
    }

    // A click near the window's top left corner, outside every dialog and
    // clear of the resize edges.
    void click_backdrop()
    {
        gui_.click({ 40, 40 });
        run(3);
    }

private:
    HeadlessGui gui_;
    Draw draw_;
    std::vector<std::string> queued_;
    FrameOutput last_;
};

using Names = std::vector<std::string>;

}  // namespace halvex::test
