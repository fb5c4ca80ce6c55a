// The versions window: what each version's row offers and queues, the keep
// box and its reset on opening, the channel badges, and the window closing.

#include "app/tasks/channel.hpp"
#include "list_fixtures.hpp"
#include "support/headless_gui.hpp"
#include "ui/look/fonts.hpp"
#include "ui/panels/versions/versions.hpp"
#include "ui/shell/containers.hpp"

#include <gtest/gtest.h>

namespace halvex::ui {
namespace {

using test::action_texts;
using test::FrameOutput;
using test::installed;
using test::release;

// The point a test clicks: a box from (100, 40) to (220, 72) gives (160, 56). It holds only as
// long as the layout stays that of the frame the node came from.
ImVec2 centre(const AccessNode& node)
{
    return { (node.min.x + node.max.x) / 2, (node.min.y + node.max.y) / 2 };
}

// 2.1-beta.1 (beta), 2.0 and 1.5 downloadable, 1.0 installed only (no url).
CatalogEntry synth(std::optional<std::string> main, std::vector<std::string> sides = {})
{
    CatalogEntry row = test::product("Alpha Synth", OfferState::Install,
        { release("Alpha Synth", "2.1-beta.1", "beta"), release("Alpha Synth", "2.0"), release("Alpha Synth", "1.5"),
            release("Alpha Synth", "1.0", "stable", false) });
    // Index 1 is 2.0 in the list above, so the offered version is the newest stable one although
    // the beta stands first.
    row.offered = row.versions[1];
    // Without a value the row keeps no main copy. Main and side copies are built alike except for
    // the last argument, which marks the copies kept beside the main one.
    if (main) row.main_copy = installed(row, *main);
    for (auto& v : sides)
        row.side_copies.push_back(installed(row, v, true));
    return row;
}

TEST(VersionRows, WhatEachVersionOffersAndQueues)
{
    // The fields main and sides go to synth, version and keep to version_row_action, and queued is
    // compared with the action's text.
    struct Case {
        const char* name;
        std::optional<std::string> main;
        std::vector<std::string> sides;
        bool keep;
        std::string version;
        std::string queued;  // empty: "Unavailable"
    };
    // Keep adds "side" to an install only when a main copy of another version exists: with main
    // 1.5, 2.0 gives "2.0 side install", while with no main copy the same box leaves a plain "2.0
    // install". An installed version gives an uninstall whether or not it can be downloaded.
    const std::vector<Case> cases {
        { "nothing installed", std::nullopt, {}, false, "2.0", "RequestVersionOperation alpha-synth 2.0 install" },
        { "keep box without a main copy", std::nullopt, {}, true, "2.0",
            "RequestVersionOperation alpha-synth 2.0 install" },
        { "listed without url", std::nullopt, {}, false, "1.0", "" },
        { "other version, keep off", "1.5", {}, false, "2.0", "RequestVersionOperation alpha-synth 2.0 install" },
        { "other version, keep on", "1.5", {}, true, "2.0", "RequestVersionOperation alpha-synth 2.0 side install" },
        { "the main version, keep on", "1.5", {}, true, "1.5", "RequestVersionOperation alpha-synth 1.5 uninstall" },
        { "installed, no longer listed", "1.0", {}, false, "1.0", "RequestVersionOperation alpha-synth 1.0 uninstall" },
        { "side copy, keep off", "2.0", { "1.5" }, false, "1.5", "RequestVersionOperation alpha-synth 1.5 uninstall" },
        { "side copy, keep on", "2.0", { "1.5" }, true, "1.5",
            "RequestVersionOperation alpha-synth 1.5 side uninstall" },
    };
    for (const Case& c : cases) {
        // Names the case in every failure below, since all cases share the same two checks.
        SCOPED_TRACE(c.name);
        auto action = version_row_action(synth(c.main, c.sides), c.version, c.keep);
        if (c.queued.empty()) {
            EXPECT_FALSE(action);
        } else {
            // The action is dereferenced next, so a missing one has to end the test here; the
            // cases after it are then not run.
            ASSERT_TRUE(action);
            EXPECT_EQ(test::action_text(*action), c.queued);
        }
    }
}

TEST(VersionRows, BadgesOnlyForTestersAndOnlyAlphaAndBeta)
{
    EXPECT_TRUE(shows_channel_badge(true, "alpha"));
    EXPECT_TRUE(shows_channel_badge(true, "beta"));
    // The match is exact, capitals included: "Beta" gets no badge though "beta" does.
    for (const char* channel : { "stable", "Beta", "rc", "" })
        EXPECT_FALSE(shows_channel_badge(true, channel)) << channel;
    EXPECT_FALSE(shows_channel_badge(false, "alpha"));
    EXPECT_FALSE(shows_channel_badge(false, "beta"));
}

// Each test fills the state with open, draws with frame or frames and reads what the window
// queued. Drawing carries out none of the queued actions: a test passes them to apply_action
// itself, or the window stays as it was. The keep box is different, as a click on it writes
// state.keep_installed directly.
class VersionsWindow : public ::testing::Test {
protected:
    // The gui member is built before this body runs, and the fonts and theme have to be in its
    // context before the first frame measures any text.
    VersionsWindow() { install_fonts_and_theme(gui.context()); }

    // Replaces the whole state, so a busy task or a ticked keep box has to be set after this call.
    // The queued actions are not part of the state and stay until the test clears them.
    void open(CatalogEntry row, bool tester = false)
    {
        state = test::list_state({ std::move(row) }, tester);
        state.versions_key = "alpha-synth";
    }

    // Draws the window over an empty central panel, so the accessibility list holds the window's
    // nodes alone and is empty when the window is closed. Actions are appended to the member and
    // add up from frame to frame.
    FrameOutput frame()
    {
        return gui.frame([&](GuiContext& c) {
            begin_central_panel(c, { std::nullopt, 0 });
            end_panel();
            versions_modal(c, state, actions);
        });
    }
    // Gives back the last frame's output only, but the actions of all n frames are kept. A test
    // that expects one action therefore also proves that the later frames did not queue it again.
    FrameOutput frames(int n)
    {
        return test::last_of_frames(n, [this] { return frame(); });
    }
    // Buttons in the order of the rows.
    std::vector<std::string> row_buttons(const FrameOutput& out)
    {
        // "Close" belongs to the window and not to a row, so it is left out. "Unavailable" is
        // taken by its label whatever its role, so that a version without a download keeps its
        // place in the list.
        std::vector<std::string> labels;
        for (const auto& n : out.accessibility)
            if ((n.role == AccessRole::Button && n.label != "Close") || n.label == "Unavailable")
                labels.push_back(n.label + (n.enabled ? "" : " (disabled)"));
        return labels;
    }

    test::HeadlessGui gui;
    UiState state = ui_state_new(std::nullopt);
    std::vector<AppAction> actions;
    // No action of these tests starts a task.
    TaskEventReceiver receiver;
    // The runner takes its sender from the receiver, so the receiver has to stay declared above
    // it: members are built in the order of their declaration.
    TaskRunner runner { receiver.sender(), nullptr, nullptr };
};

TEST_F(VersionsWindow, EveryVersionHasItsRowAndTheKeepBoxOnlyWithAMainCopy)
{
    open(synth(std::nullopt));
    FrameOutput out = frames(3);
    // The beta has its row here although the tester flag is off; the flag decides the badge, not
    // which versions are listed.
    EXPECT_EQ(row_buttons(out), (std::vector<std::string> { "Install", "Install", "Install", "Unavailable" }));
    EXPECT_NE(out.node("Alpha Synth"), nullptr) << "the heading";
    for (const char* v : { "2.1-beta.1", "2.0", "1.5", "1.0" })
        EXPECT_NE(out.node(v), nullptr) << v;
    for (const auto& n : out.accessibility)
        EXPECT_NE(n.role, AccessRole::CheckBox) << n.label;

    // Version 1.0 has no download but is the main copy, so its row turns from "Unavailable" to
    // "Uninstall". 1.5 is removable too, as a side copy.
    open(synth("1.0", { "1.5" }));
    out = frames(3);
    EXPECT_EQ(row_buttons(out), (std::vector<std::string> { "Install", "Install", "Uninstall", "Uninstall" }));
    const AccessNode* keep = out.node("Keep 1.0 installed too");
    ASSERT_NE(keep, nullptr);
    EXPECT_EQ(keep->role, AccessRole::CheckBox);
    // Compared as an optional, so a node without any tick state fails as well as a ticked one.
    EXPECT_EQ(keep->checked, std::optional<bool>(false));
    EXPECT_TRUE(keep->enabled);
    // The theme's interactive height, and the box filled as every widget at rest.
    EXPECT_GE(keep->max.y - keep->min.y, 32);
    EXPECT_TRUE(out.painted_inside(keep->min, keep->max, rgb(0x161C20)));
    EXPECT_FALSE(out.painted_inside(keep->min, keep->max, rgb(0x090C0E)));
}

TEST_F(VersionsWindow, TheKeepBoxDecidesTheSideFlagAndIsClearedOnOpening)
{
    open(synth("1.5"));
    FrameOutput out = frames(3);
    gui.click(centre(*out.node("Keep 1.5 installed too")));
    // The output is taken anew because the old nodes still describe the box before the click.
    out = frames(3);
    EXPECT_TRUE(state.keep_installed);
    EXPECT_EQ(out.node("Keep 1.5 installed too")->checked, std::optional<bool>(true));

    // Install 2.0, the second row's button.
    std::vector<const AccessNode*> buttons;
    // These pointers lead into out.accessibility, so out must not be assigned again until the last
    // of them has been used; the frames after the click are therefore dropped.
    for (const auto& n : out.accessibility)
        if (n.role == AccessRole::Button && n.label != "Close") buttons.push_back(&n);
    // Three buttons for four versions: 1.0 is neither installed nor downloadable. Index 1 is then
    // 2.0, after the beta.
    ASSERT_EQ(buttons.size(), 3u);
    gui.click(centre(*buttons[1]));
    frames(3);
    EXPECT_EQ(
        action_texts(actions), (std::vector<std::string> { "RequestVersionOperation alpha-synth 2.0 side install" }));

    // Closed and opened again, the box starts off.
    apply_action(runner, state, actions::CloseVersions {});
    EXPECT_TRUE(frame().accessibility.empty());
    // The box may be cleared by either of the two actions; the check below asks only that it is
    // off after both.
    apply_action(runner, state, actions::ShowVersions { "alpha-synth" });
    out = frames(2);
    EXPECT_EQ(out.node("Keep 1.5 installed too")->checked, std::optional<bool>(false));
}

TEST_F(VersionsWindow, UninstallingASideCopyAsksToConfirmThatVeryCopy)
{
    open(synth("2.0", { "1.5" }));
    FrameOutput out = frames(3);
    std::vector<const AccessNode*> uninstall;
    for (const auto& n : out.accessibility)
        if (n.label == "Uninstall") uninstall.push_back(&n);
    // The main copy 2.0 comes first and the side copy 1.5 second, in the order of the versions.
    ASSERT_EQ(uninstall.size(), 2u);
    gui.click(centre(*uninstall[1]));  // the row of 1.5
    frames(3);
    ASSERT_EQ(
        action_texts(actions), (std::vector<std::string> { "RequestVersionOperation alpha-synth 1.5 uninstall" }));
    // The queued text says nothing of a side copy, as the keep box is off. The confirmation has to
    // find the installed copy by its version, and the checks below make sure that it is the side
    // copy of 1.5 and not the main 2.0.
    apply_action(runner, state, actions[0]);
    ASSERT_TRUE(state.pending_confirmation);
    ASSERT_TRUE(state.pending_confirmation->installed);
    EXPECT_TRUE(state.pending_confirmation->installed->side);
    EXPECT_EQ(state.pending_confirmation->installed->version, "1.5");
}

TEST_F(VersionsWindow, WhileATaskRunsRowButtonsAreDisabledButCloseWorks)
{
    open(synth("1.5"));
    // Set after open, which would otherwise overwrite it.
    state.task.busy = TaskKind::Refresh;
    FrameOutput out = frames(3);
    EXPECT_EQ(row_buttons(out),
        (std::vector<std::string> {
            "Install (disabled)", "Install (disabled)", "Uninstall (disabled)", "Unavailable" }));
    for (const auto& n : out.accessibility)
        if (n.role == AccessRole::Button && n.label != "Close") {
            // The positions come from the first output and stay right, since a disabled button
            // changes nothing in the layout.
            gui.click(centre(n));
            frames(3);
        }
    EXPECT_TRUE(actions.empty());
    gui.click(centre(*out.node("Close")));
    frames(3);
    ASSERT_EQ(actions.size(), 1u);
    EXPECT_TRUE(std::holds_alternative<actions::CloseVersions>(actions[0]));
}

TEST_F(VersionsWindow, EscapeAndABackdropClickAskToClose)
{
    // Escape first: a click on the backdrop takes the focus from the dialog,
    // which the frame then closes.
    open(synth(std::nullopt));
    frames(3);
    gui.tap_key(ImGuiKey_Escape);
    frames(3);
    ASSERT_EQ(actions.size(), 1u);
    EXPECT_TRUE(std::holds_alternative<actions::CloseVersions>(actions[0]));
    // The queued close is never applied, so the window is still open for the next click.
    actions.clear();
    // A point near the lower left corner, outside the dialog.
    gui.click({ 10, 790 });
    frames(3);
    ASSERT_EQ(actions.size(), 1u);
    EXPECT_TRUE(std::holds_alternative<actions::CloseVersions>(actions[0]));
    actions.clear();
    FrameOutput out = frames(2);
    gui.click(centre(*out.node("Alpha Synth")));
    frames(3);
    EXPECT_TRUE(actions.empty()) << "a click inside the dialog";
}

// The keyboard starts on "Close", whatever the first row offers (here a
// beta's "Install" for a tester): Enter alone never installs a version. Opened
// again, as after an uninstall's confirmation, it starts there again.
TEST_F(VersionsWindow, TheKeyboardStartsOnCloseSoEnterInstallsNothing)
{
    // With nothing installed there is no keep box; with 1.5 installed there is one, which could
    // take the focus as well.
    for (std::optional<std::string> main : { std::optional<std::string>(), std::optional<std::string>("1.5") }) {
        SCOPED_TRACE(main.value_or("nothing installed"));
        open(synth(main), true);
        for (int opening = 0; opening < 2; ++opening) {
            actions.clear();
            FrameOutput out = frames(3);
            ASSERT_NE(out.node("Close"), nullptr);
            EXPECT_TRUE(out.node("Close")->focused) << "opening " << opening;
            for (const auto& n : out.accessibility) {
                if (n.label != "Close") {
                    EXPECT_FALSE(n.focused) << n.label;
                }
            }
            // Enter presses whatever has the focus, so a single CloseVersions below shows that no
            // version operation was queued.
            gui.tap_key(ImGuiKey_Enter);
            frames(3);
            ASSERT_EQ(actions.size(), 1u) << "opening " << opening;
            EXPECT_TRUE(std::holds_alternative<actions::CloseVersions>(actions[0])) << action_texts(actions)[0];
            // Hidden for a frame, as while the confirmation dialog shows.
            state.versions_key.reset();
            // This frame is drawn without the window, so that setting the key again counts as a
            // new opening. Without it the second round would only go on with the first one.
            frame();
            state.versions_key = "alpha-synth";
        }
    }
}

TEST_F(VersionsWindow, BadgesFollowTheTesterFlag)
{
    open(synth(std::nullopt), true);
    FrameOutput out = frames(3);
    EXPECT_NE(out.node("BETA"), nullptr);
    const AccessNode* badge = out.node("BETA");
    EXPECT_TRUE(out.painted_inside(badge->min, badge->max, rgb(0x2A3033)));
    int badges = 0;
    // Three of the four versions are stable, and they get no badge even for a tester, so the
    // beta's is the only one.
    for (const auto& n : out.accessibility)
        badges += n.label == "STABLE" || n.label == "BETA" ? 1 : 0;
    EXPECT_EQ(badges, 1);

    open(synth(std::nullopt), false);
    out = frames(3);
    EXPECT_EQ(out.node("BETA"), nullptr);
}

TEST_F(VersionsWindow, AProductThatVanishedClosesTheWindowAndDrawsNothing)
{
    open(synth(std::nullopt));
    // No product in the list has this key. The window then draws nothing and asks to be closed in
    // the same frame.
    state.versions_key = "gone";
    FrameOutput out = frame();
    EXPECT_TRUE(out.accessibility.empty());
    ASSERT_EQ(actions.size(), 1u);
    EXPECT_TRUE(std::holds_alternative<actions::CloseVersions>(actions[0]));

    actions.clear();
    state.versions_key.reset();
    // Without a key the window is simply closed: it must not ask again, or each later frame would
    // queue another close.
    out = frame();
    EXPECT_TRUE(out.accessibility.empty());
    EXPECT_TRUE(actions.empty());
}

}  // namespace
}  // namespace halvex::ui
