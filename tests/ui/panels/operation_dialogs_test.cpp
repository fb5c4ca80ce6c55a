// The confirmation, plug-in-open and manage-installation dialogs in headless
// frames: their texts, what their buttons and their close rule queue, the
// disabled "Manage installation" while a task runs, and the shared frame.

#include "dialog_fixtures.hpp"
#include "list_fixtures.hpp"
#include "ui/panels/dialogs/operation_dialogs.hpp"
#include "ui/widgets/palette.hpp"

#include <gtest/gtest.h>

namespace halvex::ui {
namespace {

using test::DialogHarness;
using test::Names;

// The release is made from the text as given and not looked up among the entry's two, so a test
// can ask for a version such as "2.0.0" that the entry does not list.
OperationRequest uninstall_request(std::string version, bool side_by_side = false)
{
    OperationRequest q;
    q.entry = test::product("Alpha Synth", OfferState::UpToDate,
        { test::release("Alpha Synth", "2.0"), test::release("Alpha Synth", "1.5") });
    q.release = test::release("Alpha Synth", version);
    q.side_by_side = side_by_side;
    q.kind = OperationKind::Uninstall;
    return q;
}

// Each path becomes one bundle named after its last part: "/plug/clap/Dust Reverb.clap" gives
// "Dust Reverb.clap". An empty list leaves the release set but no bundles, which is how the
// "nothing found" dialog is reached.
FoundInstallation found_installation(std::vector<std::string> paths)
{
    FoundInstallation f;
    f.entry = test::product("Dust Reverb", OfferState::Install, { test::release("Dust Reverb", "3.1") });
    f.found.release = f.entry.offered;
    for (auto& p : paths) {
        FoundBundle b;
        b.path = p;
        b.bundle_name = std::filesystem::path(p).filename().string();
        f.found.bundles.push_back(b);
    }
    return f;
}

TEST(OperationDialogs, ConfirmHeadingNamesTheVersionOnlyWhenItIsNotTheOfferedOneOrASideCopy)
{
    EXPECT_EQ(confirm_heading(uninstall_request("2.0")), "Uninstall Alpha Synth?");
    EXPECT_EQ(confirm_heading(uninstall_request("1.5")), "Uninstall Alpha Synth 1.5?");
    // A side copy is named with its version even when that is the offered one, as the short
    // heading would read as the main installation.
    EXPECT_EQ(confirm_heading(uninstall_request("2.0", true)), "Uninstall Alpha Synth 2.0?");
    // Compared as exact texts: "2.0.0" is another version here.
    EXPECT_EQ(confirm_heading(uninstall_request("2.0.0")), "Uninstall Alpha Synth 2.0.0?");
}

// One row serves two tests: the first compares what is shown, the second what closing queues. An
// empty on_close means that the dialog stays until its button is used.
struct DialogCase {
    const char* what;
    DialogHarness::Draw draw;
    // What each dialog shows, in order (role and label).
    std::vector<std::pair<AccessRole, std::string>> shown;
    Names on_close;  // a backdrop click or Escape
};

std::vector<DialogCase> dialog_cases()
{
    // The lambda below copies this, because it runs after the function has returned and a
    // reference would dangle.
    HostWait wait { "Copper Delay", "Copper Delay.clap is in use by another program." };
    return {
        { "confirmation", [](GuiContext& c) { return confirm_modal(c, uninstall_request("1.5")); },
            { { AccessRole::Label, "Uninstall Alpha Synth 1.5?" },
                { AccessRole::Label, "This deletes the plugin files." }, { AccessRole::Button, "Uninstall" },
                { AccessRole::Button, "Cancel" } },
            { "DismissDialogs" } },
        { "plug-in open", [wait](GuiContext& c) { return host_open_modal(c, wait); },
            { { AccessRole::Label, "Copper Delay is open" },
                { AccessRole::Label, "Close it to continue. This window carries on by itself." },
                { AccessRole::Label, wait.reason }, { AccessRole::Button, "Cancel" } },
            {} },
        { "manage installation, found",
            [](GuiContext& c) {
                // The last argument tells whether managing may start; false is the case of a
                // running task, tested further down.
                return manage_installation_modal(
                    c, found_installation({ "/plug/clap/Dust Reverb.clap", "/plug/vst3/Dust Reverb.vst3" }), true);
            },
            { { AccessRole::Label, "Dust Reverb" }, { AccessRole::Label, "Verified version 3.1" },
                { AccessRole::Label, "/plug/clap/Dust Reverb.clap" },
                { AccessRole::Label, "/plug/vst3/Dust Reverb.vst3" },
                { AccessRole::Label,
                    "Install a managed copy here using your current format settings. Existing files are kept as a "
                    "backup." },
                { AccessRole::Button, "Manage installation" }, { AccessRole::Button, "Close" } },
            { "DismissDialogs" } },
        { "manage installation, nothing found",
            [](GuiContext& c) { return manage_installation_modal(c, found_installation({}), true); },
            { { AccessRole::Label, "Dust Reverb" },
                { AccessRole::Label,
                    "No matching installation of the current release was found in your enabled plugin folders." },
                { AccessRole::Button, "Close" } },
            { "DismissDialogs" } },
    };
}

TEST(OperationDialogs, EachDialogShowsItsTextsAndButtonsInOrder)
{
    // The loop keeps the returned vector alive until it ends, so the references to its rows stay
    // valid.
    for (auto& c : dialog_cases()) {
        DialogHarness h(c.draw);
        auto out = h.run(3);
        std::vector<std::pair<AccessRole, std::string>> shown;
        for (const auto& n : out.accessibility)
            shown.emplace_back(n.role, n.label);
        // The complete list is compared, so an extra node, a missing one or a changed order fails
        // as well as a wrong text.
        EXPECT_EQ(shown, c.shown) << c.what;
        EXPECT_TRUE(h.take().empty()) << c.what << ": drawing alone queues nothing";
    }
}

TEST(OperationDialogs, BackdropClickAndEscapeFollowEachDialogsCloseRule)
{
    for (auto& c : dialog_cases()) {
        DialogHarness h(c.draw);
        h.run(3);
        h.click_backdrop();
        // Taking the names also empties the queue, so the Escape below is judged alone. The
        // harness does not carry out the dismissal; the dialog is still drawn for the second try.
        EXPECT_EQ(h.take(), c.on_close) << c.what << ": backdrop";
        h.tap(ImGuiKey_Escape);
        EXPECT_EQ(h.take(), c.on_close) << c.what << ": Escape";
    }
}

// A close is a press and a release both on the backdrop; a press on a resize
// edge belongs to the window.
TEST(OperationDialogs, OnlyAWholeClickOnTheBackdropCloses)
{
    struct Step {
        bool down;
        ImVec2 at;
    };
    // The points belong to a window of 1280 by 800: (40, 40) is backdrop, (640, 400) the middle of
    // the dialog, x = 3 lies on the left resize edge and y = 796 on the bottom one.
    struct Case {
        const char* what;
        std::vector<Step> steps;
        Names queued;
    } cases[] = {
        { "press alone", { { true, { 40, 40 } } }, {} },
        { "press and release", { { true, { 40, 40 } }, { false, { 60, 50 } } }, { "DismissDialogs" } },
        { "press on the backdrop, release on the dialog", { { true, { 40, 40 } }, { false, { 640, 400 } } }, {} },
        { "press on the dialog, release on the backdrop", { { true, { 640, 400 } }, { false, { 40, 40 } } }, {} },
        { "press and release on the left resize edge", { { true, { 3, 400 } }, { false, { 3, 400 } } }, {} },
        { "press on the bottom edge, release inside", { { true, { 640, 796 } }, { false, { 640, 700 } } }, {} },
    };
    for (auto& c : cases) {
        // A new harness for each case, so that a press left without its release cannot reach into
        // the next one.
        DialogHarness h([](GuiContext& ui) { return confirm_modal(ui, uninstall_request("1.5")); });
        h.run(3);
        for (const Step& step : c.steps) {
            if (step.down)
                h.gui().press(step.at);
            else
                h.gui().release(step.at);
            // Frames run between the steps, so press and release are seen in different frames, as
            // with a real mouse.
            h.run(3);
        }
        EXPECT_EQ(h.take(), c.queued) << c.what;
    }
}

// The uninstall confirmation opens with the keyboard on "Cancel": Enter or
// Space alone dismiss it.
TEST(OperationDialogs, TheConfirmationStartsWithTheKeyboardOnCancel)
{
    for (ImGuiKey key : { ImGuiKey_Enter, ImGuiKey_Space }) {
        DialogHarness h([](GuiContext& ui) { return confirm_modal(ui, uninstall_request("1.5")); });
        h.run(3);
        // The focus checks below dereference the node, so the test stops here if the button is
        // missing.
        ASSERT_NE(h.node("Cancel"), nullptr);
        EXPECT_TRUE(h.node("Cancel")->focused);
        EXPECT_FALSE(h.node("Uninstall")->focused);
        h.tap(key);
        // The exact list also shows that the key did not confirm the uninstall.
        EXPECT_EQ(h.take(), Names { "DismissDialogs" }) << ImGui::GetKeyName(key);
    }
}

TEST(OperationDialogs, ButtonsQueueTheirActions)
{
    HostWait wait { "Copper Delay", "in use" };
    auto found = found_installation({ "/plug/clap/Dust Reverb.clap" });
    // The lambdas hold copies of the wait and the installation. "Cancel" stands for different
    // actions: the confirmation is dismissed, while the plug-in-open dialog has to end the wait
    // itself with "CancelHostWait".
    struct {
        DialogHarness::Draw draw;
        const char* button;
        Names expected;
    } cases[] = {
        { [](GuiContext& c) { return confirm_modal(c, uninstall_request("2.0")); }, "Uninstall",
            { "ConfirmOperation" } },
        { [](GuiContext& c) { return confirm_modal(c, uninstall_request("2.0")); }, "Cancel", { "DismissDialogs" } },
        { [wait](GuiContext& c) { return host_open_modal(c, wait); }, "Cancel", { "CancelHostWait" } },
        { [found](GuiContext& c) { return manage_installation_modal(c, found, true); }, "Manage installation",
            { "ManageInstallation" } },
        { [found](GuiContext& c) { return manage_installation_modal(c, found, true); }, "Close", { "DismissDialogs" } },
    };
    for (auto& c : cases) {
        DialogHarness h(c.draw);
        h.run(3);
        ASSERT_TRUE(h.click(c.button)) << c.button;
        // One name is expected for each button, so an action queued twice would fail too.
        EXPECT_EQ(h.take(), c.expected) << c.button;
    }
}

TEST(OperationDialogs, WhileATaskRunsManageInstallationIsDisabledButCloseWorks)
{
    auto found = found_installation({ "/plug/clap/Dust Reverb.clap" });
    // Captured by reference, which works because the installation outlives the harness in this
    // test. The false says that managing may not start now.
    DialogHarness h([&](GuiContext& c) { return manage_installation_modal(c, found, false); });
    h.run(3);
    ASSERT_NE(h.node("Manage installation"), nullptr);
    EXPECT_FALSE(h.node("Manage installation")->enabled);
    EXPECT_NE(h.node("Verified version 3.1"), nullptr) << "the result still shows";
    // The click lands on a disabled button and must queue nothing; the same dialog then still has
    // to accept "Close".
    h.click("Manage installation");
    EXPECT_TRUE(h.take().empty());
    h.click("Close");
    EXPECT_EQ(h.take(), Names { "DismissDialogs" });
}

TEST(OperationDialogs, EscapeWithAModifierOrWhileAPopupIsOpenDoesNotClose)
{
    // Read by the draw function in each frame, so changing it here takes effect with the next
    // frame that runs.
    bool popup = false;
    DialogHarness h([&](GuiContext& c) {
        // A popup menu of the screen behind, as the row menu is.
        if (popup) ImGui::OpenPopup("##menu-behind");
        // ImGui keeps a popup open only while it is submitted each frame, so this runs whatever
        // the flag says. EndPopup belongs inside the branch, as it may be called only after
        // BeginPopup returned true.
        if (ImGui::BeginPopup("##menu-behind")) {
            ImGui::TextUnformatted("entry");
            ImGui::EndPopup();
        }
        return confirm_modal(c, uninstall_request("2.0"));
    });
    h.run(3);
    // Modifier and physical key are sent separately, as ImGui expects, and both are let go after
    // the Escape.
    h.gui().key(ImGuiMod_Shift, true);
    h.gui().key(ImGuiKey_LeftShift, true);
    h.tap(ImGuiKey_Escape);
    h.gui().key(ImGuiKey_LeftShift, false);
    h.gui().key(ImGuiMod_Shift, false);
    // Lets the releases take effect; otherwise a later Escape could still count as Shift+Escape.
    h.run(2);
    EXPECT_TRUE(h.take().empty()) << "Shift+Escape";

    popup = true;
    h.run(2);
    // The flag goes back before Escape is pressed, or the next frame would open the popup again
    // right after it closed. The popup itself stays open, which the assertion below makes sure of.
    popup = false;
    h.run(1);
    ASSERT_TRUE(ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId));
    h.tap(ImGuiKey_Escape);
    EXPECT_TRUE(h.take().empty()) << "the press closes the popup, not the dialog";
    EXPECT_FALSE(ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId));
    // With the popup gone, the same key now reaches the dialog.
    h.tap(ImGuiKey_Escape);
    EXPECT_EQ(h.take(), Names { "DismissDialogs" });
}

TEST(OperationDialogs, SharedFrameDarkensTheWindowAndCentresTheDialog)
{
    DialogHarness h([](GuiContext& c) { return confirm_modal(c, uninstall_request("2.0")); });
    auto out = h.run(3);
    EXPECT_TRUE(out.painted_inside({ 0, 0 }, { 1280, 800 }, rgb(0x000000, 100))) << "backdrop";
    // The confirmation body is 380 wide: the frame 428, centred on 640.
    const AccessNode* heading = out.node("Uninstall Alpha Synth?");
    ASSERT_NE(heading, nullptr);
    // The frame is the body plus 24 on each side: 380 + 48 = 428, half of it 214. Its left edge is
    // at 426, and the heading starts 24 further in, at 450.
    EXPECT_FLOAT_EQ(heading->min.x, 640 - 214 + 24);
    // The sides are exact, from 426 to 854, but the full window height is allowed because the
    // dialog's height depends on its content.
    EXPECT_TRUE(out.painted_inside({ 640 - 214, 0 }, { 640 + 214, 800 }, palette.dialog_fill));
    EXPECT_TRUE(out.painted_inside({ 640 - 214, 0 }, { 640 + 214, 800 }, palette.border));
    // The shadow reaches past the frame, so the area is 13 wider on each side, from 413 to 867,
    // and goes 20 below the window.
    EXPECT_TRUE(out.painted_inside({ 640 - 214 - 13, 0 }, { 640 + 214 + 13, 820 }, rgb(0x000000, 11)))
        << "the shadow's faint layers";
}

}  // namespace
}  // namespace halvex::ui
