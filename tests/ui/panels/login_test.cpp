// The sign-in page in headless frames: Enter in the fields, the lock-out, the
// one-time code field after "mfa_required" taking the focus by itself, the
// device-code view, and what each button queues.

#include "support/headless_gui.hpp"
#include "ui/look/fonts.hpp"
#include "ui/look/logos.hpp"
#include "ui/panels/login/login.hpp"
#include "ui/shell/containers.hpp"
#include "ui/widgets/text.hpp"

#include <algorithm>
#include <gtest/gtest.h>
#include <imgui_internal.h>

namespace halvex::ui {
namespace {

using namespace std::chrono_literals;
using test::FrameOutput;

// Matches the variant alternative held, so actions of other types pass unnoticed. Tests that must
// rule those out also compare actions.size().
template <typename A> int count(const std::vector<AppAction>& actions)
{
    return static_cast<int>(
        std::ranges::count_if(actions, [](const AppAction& a) { return std::holds_alternative<A>(a); }));
}

// Clicks aim here: a node from (0, 10) to (100, 30) is hit at (50, 20).
ImVec2 centre(const AccessNode& node)
{
    return { (node.min.x + node.max.x) / 2, (node.min.y + node.max.y) / 2 };
}

// Each test gets its own GUI, state and action list. Every frame draws the page on the same state
// and appends to the same list, so counts add up over a test unless it clears the list. Queued
// actions are not carried out here; a test that needs their outcome sets the state or applies a
// task event itself.
class SignInScreen : public ::testing::Test {
protected:
    SignInScreen()
    {
        // The members below are built before this body runs, so the context exists by now, and
        // fonts and loaders are in place before the first frame.
        install_fonts_and_theme(gui.context());
        install_image_loaders(gui.context());
        state.logo_variant = 1;
    }

    FrameOutput frame() { return frame_at(std::chrono::steady_clock::now()); }
    // The instant reaches the page as a plain argument, so a test can look at the page at a later
    // time without waiting for it.
    FrameOutput frame_at(MonotonicInstant now)
    {
        return gui.frame([&](GuiContext& c) {
            begin_central_panel(c, { std::nullopt, 0 });
            sign_in_screen(c, state, actions, now);
            end_panel();
        });
    }
    FrameOutput frames(int n)
    {
        return test::last_of_frames(n, [this] { return frame(); });
    }

    // Throws where a null pointer would otherwise be dereferenced, so a missing label fails the
    // test by name. Keep the frame output alive and unchanged while using the reference; a
    // temporary passed inside one expression, as in centre(node(frame(), ...)), lives long enough.
    const AccessNode& node(const FrameOutput& out, std::string_view label)
    {
        const AccessNode* n = out.node(label);
        if (!n) throw std::runtime_error("no node " + std::string(label));
        return *n;
    }

    // Clicks into the field and types; the following frames take it in.
    void type_into(std::string_view field, const std::string& text)
    {
        // The field must have been laid out before its position can be clicked.
        FrameOutput out = frames(2);
        gui.click(centre(node(out, field)));
        // The click has to give the field the keyboard before the characters come, or they would
        // go to whichever field had it.
        frames(2);
        gui.type_text(text);
        frames(1);
    }

    // Some tests click at (5, 745) as an empty spot of the page. That point lies just inside this
    // height of 752, so a lower window would need another point.
    test::HeadlessGui gui { { 1280, 752 } };
    UiState state = ui_state_new(std::nullopt);
    std::vector<AppAction> actions;
};

TEST_F(SignInScreen, EnterInAFieldSubmitsOnceAndTheTextLandsInTheState)
{
    type_into("Username or email", "ada@example.test");
    type_into("Password", "hunter2");
    EXPECT_EQ(state.sign_in_form.identifier_text, "ada@example.test");
    EXPECT_EQ(state.sign_in_form.password_text, "hunter2");
    EXPECT_TRUE(actions.empty()) << "typing alone submits nothing";
    gui.tap_key(ImGuiKey_Enter);
    frames(3);
    // Three frames have run since the key press, so a submission repeated per frame would show as
    // more than one.
    EXPECT_EQ(count<actions::SignInWithPassword>(actions), 1);
    EXPECT_EQ(actions.size(), 1u);
}

// Keys typed faster than frames run are all taken in the next frame, and the
// Return typed after them submits in the frame after that.
TEST_F(SignInScreen, ABurstOfTypingIsInTheFieldAtOnceAndTheReturnAfterItSubmits)
{
    frames(3);  // the user-name field has the keyboard
    std::string typed;
    const std::string words[] = { "Ada ", "lovelace ", "1815 ", "Analytical ", "ENGINE " };
    // One round of the five words has 36 characters. After 277 rounds there are 9972, and "Ada
    // lovelace 1815 Analytical " brings them to 10001; the resize then drops the last space.
    for (int i = 0; typed.size() < 10000; ++i)
        typed += words[i % 5];
    typed.resize(10000);
    // No frame runs between the characters and Enter, so both wait in the input queue together and
    // their order there is what counts.
    gui.type_keys(typed);
    gui.tap_key(ImGuiKey_Enter);
    frames(3);
    // Compared apart from the text, so that lost or doubled characters show as a plain number
    // beside a very long text difference.
    EXPECT_EQ(state.sign_in_form.identifier_text.size(), typed.size());
    EXPECT_EQ(state.sign_in_form.identifier_text, typed);
    EXPECT_EQ(count<actions::SignInWithPassword>(actions), 1);
}

// Keys that act in the middle of a burst act where they were typed: the
// characters after a Tab reach the next field, a Backspace takes the
// character before it.
TEST_F(SignInScreen, TabAndBackspaceInABurstActWhereTheyWereTyped)
{
    frames(3);
    // Backspace takes the "x" and leaves "ann"; Tab then moves on, so "pw" belongs to the
    // password. Acting on the keys out of order would leave the "x" or put "pw" in the wrong
    // field.
    gui.type_keys("annx");
    gui.tap_key(ImGuiKey_Backspace);
    gui.tap_key(ImGuiKey_Tab);
    gui.type_keys("pw");
    // ImGui may spread queued key events over several frames, so the burst gets more frames than a
    // single key would need.
    frames(8);
    EXPECT_EQ(state.sign_in_form.identifier_text, "ann");
    EXPECT_EQ(state.sign_in_form.password_text, "pw");
}

// Ctrl+A selects all in a field however fast it is typed, also when Ctrl is
// let go before the letter in the same frame.
TEST_F(SignInScreen, CtrlASelectsAllWhateverTheOrderOfTheReleases)
{
    for (bool ctrl_first : { true, false }) {
        SCOPED_TRACE(ctrl_first ? "Ctrl let go first" : "A let go first");
        gui.click({ 5, 745 });  // out of the field, so that it takes the emptied text
        frames(2);
        // The second pass finds "bo" left by the first. An active ImGui text field edits its own
        // copy of the text, which is why the focus has to be gone before the string is emptied
        // from outside.
        state.sign_in_form.identifier_text.clear();
        type_into("Username or email", "ann");
        ASSERT_EQ(state.sign_in_form.identifier_text, "ann");
        // ImGui takes the modifier and the physical key as separate events, and shortcuts look at
        // the modifier. Both are sent, and both are released below.
        gui.key(ImGuiMod_Ctrl, true);
        gui.key(ImGuiKey_LeftCtrl, true);
        frames(1);  // held a moment; the rest comes within one frame
        gui.key(ImGuiKey_A, true);
        // The two passes differ in this order: A down, Ctrl up, A up in the first; A down, A up,
        // Ctrl up in the second.
        if (!ctrl_first) gui.key(ImGuiKey_A, false);
        gui.key(ImGuiMod_Ctrl, false);
        gui.key(ImGuiKey_LeftCtrl, false);
        if (ctrl_first) gui.key(ImGuiKey_A, false);
        gui.type_keys("bo");
        frames(6);
        // The selected "ann" is replaced by the typed text. Had the selection been missed, letters
        // of "ann" would still be here.
        EXPECT_EQ(state.sign_in_form.identifier_text, "bo");
    }
}

// The page does not hold back a submission for missing text; whoever handles the action has to
// deal with empty fields.
TEST_F(SignInScreen, EnterWithEmptyFieldsStillSubmits)
{
    frames(2);
    gui.click(centre(node(frame(), "Password")));
    frames(2);
    gui.tap_key(ImGuiKey_Enter);
    frames(3);
    EXPECT_EQ(count<actions::SignInWithPassword>(actions), 1);
}

TEST_F(SignInScreen, EnterOutsideTheFieldsQueuesNothing)
{
    // The password stays in the state after the click below, so what stops Enter is the lost focus
    // and not an empty form.
    type_into("Password", "hunter2");
    gui.click({ 5, 745 });  // the empty page below the form
    frames(3);
    gui.tap_key(ImGuiKey_Enter);
    frames(3);
    EXPECT_TRUE(actions.empty());
}

TEST_F(SignInScreen, EnterQueuesNothingWhileATaskRunsOrLockedOut)
{
    struct Case {
        const char* name;
        std::optional<TaskKind> busy;
        bool locked;
    };
    // Each case has one reason to refuse, either a running task or the lock, so that neither can
    // hide a failure of the other.
    for (Case c :
        { Case { "password sign-in", TaskKind::PasswordSignIn, false }, Case { "refresh", TaskKind::Refresh, false },
            Case { "operation", TaskKind::Operation, false }, Case { "locked out", std::nullopt, true } }) {
        SCOPED_TRACE(c.name);
        state.task.busy = c.busy;
        // Far enough ahead that the lock cannot run out while the frames are drawn.
        if (c.locked) state.sign_in_form.locked_until = std::chrono::steady_clock::now() + 300s;
        actions.clear();
        type_into("Username or email", "x");
        gui.tap_key(ImGuiKey_Enter);
        frames(3);
        EXPECT_TRUE(actions.empty());
        // Both reasons are taken away again, or the next case would start with the block of this
        // one.
        state.sign_in_form.locked_until.reset();
        state.task.busy = std::nullopt;
    }
}

TEST_F(SignInScreen, ButtonsQueueTheirActions)
{
    FrameOutput out = frames(2);
    gui.click(centre(node(out, "Sign in")));
    frames(3);
    EXPECT_EQ(count<actions::SignInWithPassword>(actions), 1);
    // This position comes from the frames before the first click. It still holds because the
    // queued sign-in is not carried out, so the page keeps its layout.
    gui.click(centre(node(out, "Sign in with browser")));
    frames(3);
    EXPECT_EQ(count<actions::SignInWithBrowser>(actions), 1);
    EXPECT_EQ(actions.size(), 2u);
}

TEST_F(SignInScreen, RateLimitedLocksSignInButNotTheBrowserUntilTheInstantPasses)
{
    apply_task_event(state,
        events::SignInFailed { AppError::sign_in("rate_limited", "Too many attempts. Wait five minutes.") },
        event_time_now());
    // The lock is dereferenced at the end of the test, so going on without it would be undefined
    // behaviour.
    ASSERT_TRUE(state.sign_in_form.locked_until);
    FrameOutput out = frames(2);
    EXPECT_FALSE(node(out, "Sign in").enabled);
    EXPECT_TRUE(node(out, "Sign in with browser").enabled);
    EXPECT_NE(out.node("Too many attempts. Wait five minutes."), nullptr);

    // The form asks for a frame within a second so that it enables itself.
    auto deadline = gui.context().repaint_handle()->next_deadline();
    ASSERT_TRUE(deadline);
    EXPECT_LE(*deadline, std::chrono::steady_clock::now() + 1s);

    // A disabled button still has a place on the page; clicking it must leave the list without a
    // sign-in.
    gui.click(centre(node(out, "Sign in")));
    frames(3);
    EXPECT_EQ(count<actions::SignInWithPassword>(actions), 0);
    gui.click(centre(node(out, "Sign in with browser")));
    frames(3);
    EXPECT_EQ(count<actions::SignInWithBrowser>(actions), 1);

    // One millisecond past the lock is handed in as the current time. The state still holds
    // locked_until, so the button's state follows from comparing the two instants.
    FrameOutput after = frame_at(*state.sign_in_form.locked_until + 1ms);
    EXPECT_TRUE(node(after, "Sign in").enabled);
}

TEST_F(SignInScreen, MfaRequiredShowsTheCodeFieldWhichTakesTheFocusAfterTheSubmission)
{
    type_into("Username or email", "ada");
    EXPECT_EQ(frame().node("One-time code"), nullptr);
    gui.tap_key(ImGuiKey_Enter);
    frames(2);
    ASSERT_EQ(count<actions::SignInWithPassword>(actions), 1);

    apply_task_event(state, events::SignInFailed { AppError::sign_in("mfa_required", "Enter the one-time code.") },
        event_time_now());
    // The field has to appear, ask for the focus and then be reported as focused, which takes more
    // than one frame.
    FrameOutput out = frames(4);
    const AccessNode& code = node(out, "One-time code");
    EXPECT_EQ(code.role, AccessRole::TextInput);
    EXPECT_TRUE(code.focused);
    EXPECT_FALSE(node(out, "Username or email").focused);
    EXPECT_NE(out.node("Enter the one-time code."), nullptr);

    // Typed without a click, the code goes into its own buffer; Enter submits.
    gui.type_text("123456");
    frames(2);
    EXPECT_EQ(state.sign_in_form.code_text, "123456");
    EXPECT_EQ(state.sign_in_form.identifier_text, "ada");
    gui.tap_key(ImGuiKey_Enter);
    frames(3);
    // The total includes the first submission, the one answered with "mfa_required".
    EXPECT_EQ(count<actions::SignInWithPassword>(actions), 2);

    // Once focused, the field lets go: a click elsewhere keeps the focus there.
    gui.click(centre(node(frame(), "Password")));
    out = frames(3);
    // The focus is requested once. If the field asked for it in every frame, the user could not
    // get back to the password.
    EXPECT_FALSE(node(out, "One-time code").focused);
}

TEST_F(SignInScreen, WebsiteSignInShowsTheDeviceCodeOnlyOnceItArrivesAndCancels)
{
    // The running task alone replaces the form with this view; no device code has come yet.
    state.task.busy = TaskKind::WebsiteSignIn;
    FrameOutput out = frames(2);
    EXPECT_EQ(out.node("Check that the browser shows this code."), nullptr);
    EXPECT_EQ(out.node("Username or email"), nullptr);
    EXPECT_EQ(out.node("Sign in"), nullptr);
    const AccessNode& cancel = node(out, "Cancel");
    EXPECT_TRUE(cancel.enabled);
    // The form is 720 wide in a window of 1280; one unit of slack allows for rounding.
    EXPECT_GE(cancel.max.x - cancel.min.x, 719.f) << "as wide as the form";

    apply_task_event(state,
        events::DeviceCodeShown { DeviceCodePrompt { "dev", "WDJB-MJHT", "https://x", "", 600, 5 } }, event_time_now());
    out = frames(2);
    EXPECT_NE(out.node("Check that the browser shows this code."), nullptr);
    const AccessNode& code = node(out, "WDJB-MJHT");
    EXPECT_TRUE(out.painted_inside(code.min, code.max, rgb(0x161C20))) << "the code's box";
    EXPECT_EQ(out.node("dev"), nullptr) << "the device code itself is not shown";

    // Looked up again because the code has been added to the page and the earlier reference
    // belonged to the replaced output.
    gui.click(centre(node(out, "Cancel")));
    frames(3);
    EXPECT_EQ(count<actions::CancelSignIn>(actions), 1);
    EXPECT_EQ(actions.size(), 1u);
}

TEST_F(SignInScreen, AccessibilityOfEachState)
{
    // One node that must be present. Nodes of the page that a case does not list are not checked.
    struct Expect {
        std::string label;
        AccessRole role;
        bool enabled;
    };
    struct Case {
        const char* name;
        std::optional<TaskKind> busy;
        bool code_asked;
        std::vector<Expect> nodes;
    };
    const std::vector<Case> cases {
        { "idle", std::nullopt, false,
            { { "Halvex Software", AccessRole::Image, true }, { "Username or email", AccessRole::TextInput, true },
                { "Password", AccessRole::TextInput, true }, { "Sign in", AccessRole::Button, true },
                { "Sign in with browser", AccessRole::Button, true } } },
        { "code asked", std::nullopt, true,
            { { "One-time code", AccessRole::TextInput, true }, { "Sign in", AccessRole::Button, true } } },
        { "password sign-in", TaskKind::PasswordSignIn, false,
            { { "Sign in", AccessRole::Button, false }, { "Sign in with browser", AccessRole::Button, false } } },
        { "other task", TaskKind::SignOut, false,
            { { "Sign in", AccessRole::Button, false }, { "Sign in with browser", AccessRole::Button, false } } },
        { "website sign-in", TaskKind::WebsiteSignIn, false,
            { { "Halvex Software", AccessRole::Image, true }, { "Cancel", AccessRole::Button, true } } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both inputs are set for every case, so nothing carries over from the case before.
        state.task.busy = c.busy;
        state.sign_in_form.code_asked = c.code_asked;
        FrameOutput out = frames(2);
        for (const Expect& e : c.nodes) {
            const AccessNode* n = out.node(e.label);
            // A missing node ends the whole test here, since the pointer is used next; the cases
            // after it then do not run.
            ASSERT_NE(n, nullptr) << e.label;
            EXPECT_EQ(n->role, e.role) << e.label;
            EXPECT_EQ(n->enabled, e.enabled) << e.label;
        }
    }
}

TEST_F(SignInScreen, SpinnerOnlyWhilePasswordSignInRuns)
{
    // The spinner asks for the next frame at once; an idle form does not.
    auto asks_at_once = [&](std::optional<TaskKind> busy) {
        state.task.busy = busy;
        frames(2);
        // Clears what earlier frames asked for. Without this, a request left over from them could
        // be taken for one made by the single frame drawn next.
        gui.context().repaint_handle()->take_due(std::chrono::steady_clock::now());
        frame();
        return gui.context().repaint_handle()->take_due(std::chrono::steady_clock::now());
    };
    EXPECT_TRUE(asks_at_once(TaskKind::PasswordSignIn));
    EXPECT_FALSE(asks_at_once(std::nullopt));
    // A refresh is a running task too, but it must not show the spinner of the password sign-in.
    EXPECT_FALSE(asks_at_once(TaskKind::Refresh));
}

// A website that answers with pages of text gets a few lines, cut with an
// ellipsis; the buttons stay in view.
TEST_F(SignInScreen, ALongWebsiteMessageShowsAFewLinesAndLeavesTheButtonsInView)
{
    std::string message;
    while (message.size() < 20000)
        message += "The website has a great deal to say about this sign-in. ";
    state.sign_in_form.sign_in_message = message;
    FrameOutput out = frames(3);
    // Found by the complete message: the accessible label keeps the full text although the painted
    // text is cut.
    const AccessNode& shown = node(out, message);
    // A line counts as 18 high, with half a unit of slack for rounding.
    EXPECT_LE(shown.max.y - shown.min.y, website_message_lines * 18 + 0.5f);
    EXPECT_GT(shown.max.y - shown.min.y, 18) << "more than one line";
    const AccessNode& sign_in = node(out, "Sign in");
    EXPECT_LT(sign_in.max.y, 800);
    EXPECT_GT(sign_in.min.y, shown.max.y);
}

TEST(SignInLayout, ALowWindowScrollsToTheButtons)
{
    // Built without the fixture because it needs a window just 300 high.
    test::HeadlessGui gui { { 1280, 300 } };
    install_fonts_and_theme(gui.context());
    UiState state = ui_state_new(std::nullopt);
    std::vector<AppAction> actions;
    auto draw = [&](GuiContext& c) {
        begin_central_panel(c, { std::nullopt, 0 });
        sign_in_screen(c, state, actions);
        end_panel();
    };
    FrameOutput out = gui.frames(2, draw).back();
    const AccessNode* sign_in = out.node("Sign in");
    ASSERT_NE(sign_in, nullptr);
    // Nodes outside the visible part are reported as well, with the positions they would have
    // there.
    EXPECT_GT(sign_in->max.y, 300) << "below the window";
    out = gui.frame(draw);
    const AccessNode* wordmark = out.node("Halvex Software");
    ASSERT_NE(wordmark, nullptr);
    // The page scrolled as far as the focused user-name field needs.
    float scrolled = 0;
    // ImGui builds a child window's name from its parent's name, its own and an id, so the name is
    // searched for this part instead of being compared whole.
    for (ImGuiWindow* w : gui.context().imgui()->Windows)
        if (std::string_view(w->Name).find("##login-scroll") != std::string_view::npos) scrolled = w->Scroll.y;
    // Adding the scroll offset gives the position on the unscrolled page: scrolled by 40, the
    // wordmark would stand at -24, and -24 + 40 = 16.
    EXPECT_FLOAT_EQ(wordmark->min.y + scrolled, 16) << "the smallest top space";

    // ImGui sends the wheel to the window under the mouse, so the pointer has to be over the page
    // first.
    gui.move_mouse({ 640, 150 });
    // Negative is downwards. The amount is far more than the page needs, and ImGui stops the
    // scrolling at the end.
    ImGui::GetIO().AddMouseWheelEvent(0, -30);
    out = gui.frames(3, draw).back();
    sign_in = out.node("Sign in");
    ASSERT_NE(sign_in, nullptr);
    EXPECT_LE(sign_in->max.y, 300) << "scrolled into view";
}

TEST(SignInLayout, MeasuresForTheAvailableSize)
{
    struct Case {
        float height;
        bool code_asked;
        float top;
    };
    // The numbers fit half of what the height leaves above 480, or above 640 with the code field,
    // rounded to 1/32 and at least 16. So 800 gives 320 / 2 = 160, or 80 with the code, while 500
    // would give 10 and is raised to 16. 600.04 gives 60.02, which becomes 60.03125.
    for (Case c : { Case { 800, false, 160 }, Case { 800, true, 80 }, Case { 500, false, 16 }, Case { 400, true, 16 },
             Case { 481.05f, false, 16 }, Case { 600.01f, false, 60 }, Case { 600.04f, false, 60.03125f } })
        EXPECT_EQ(login_top_space(c.height, c.code_asked), c.top) << c.height << " " << c.code_asked;

    // Wide windows meet the upper limit of 720. Below it, 32 go to the sides: 500 - 32 = 468. A
    // window of 20 would come out negative and gets 1 instead.
    EXPECT_EQ(login_form_width(1280), 720);
    EXPECT_EQ(login_form_width(500), 468);
    EXPECT_EQ(login_form_width(20), 1);
    EXPECT_EQ(login_wordmark_width(1280), 880);
    // The wordmark leaves 64 at the sides: 600 - 64 = 536.
    EXPECT_EQ(login_wordmark_width(600), 536);
}

}  // namespace
}  // namespace halvex::ui
