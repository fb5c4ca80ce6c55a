// The app object in headless frames: start-up with services or an error, the
// one dialog a frame shows, the periodic manifest check and the notice on an
// injected clock, the sign-out of an expired sign-in, the update handshake.

#include "files/mutation_lock.hpp"
#include "self_update/update_ready.hpp"
#include "services/services.hpp"
#include "support/env_override.hpp"
#include "support/headless_gui.hpp"
#include "support/recording_opener.hpp"
#include "support/temp_dir.hpp"
#include "ui/app.hpp"
#include "ui/panels/list_fixtures.hpp"

#include <gtest/gtest.h>
#include <imgui_internal.h>

namespace halvex::ui {
namespace {

using namespace std::chrono_literals;
using test::HeadlessGui;
using test::RecordingOpener;

// What the panels were asked to draw in the last frames.
std::vector<std::string> drawn;
// What the recording notice panel answers. True stands for a press on its close button, and it
// stays true for later frames until SetUp resets it.
bool close_notice = false;
// The tone passed to the last notice drawn. 0 means none has been drawn since SetUp, so it must
// not be a tone that a test expects.
int notice_tone = 0;

// Appends in call order, so `drawn` also shows which panel came first within a frame. The empty
// action list means that a recorded panel never makes the app do anything by itself.
Actions record(const char* name)
{
    drawn.emplace_back(name);
    return {};
}

// The notice is the one panel that leaves no name in `drawn`, so the expected lists in the tests
// hold only screens and dialogs, whether or not a notice shows.
Panels recording_panels()
{
    Panels p;
    p.release_list = [](GuiContext&, const UiState&) { return record("list"); };
    p.sign_in = [](GuiContext&, UiState&) { return record("sign-in"); };
    p.confirm = [](GuiContext&, UiState&) { return record("confirm"); };
    p.host_open = [](GuiContext&, UiState&) { return record("host-open"); };
    // The idle flag is folded into the recorded name, because that is how a test sees which form
    // of the dialog was asked for.
    p.manage_installation
        = [](GuiContext&, UiState&, bool idle) { return record(idle ? "manage-idle" : "manage-busy"); };
    p.versions = [](GuiContext&, UiState&) { return record("versions"); };
    p.settings = [](GuiContext&, UiState&) { return record("settings"); };
    p.notice = [](GuiContext&, int tone, std::string_view) {
        notice_tone = tone;
        return close_notice;
    };
    return p;
}

// The app under test runs on the fixture's clock, its launcher and, by default, the recording
// panels. A test moves `now`, draws frames and then reads `launched` and `drawn`. No task body
// runs here, so a test plays the end of a task by applying or sending its events.
class AppFrames : public ::testing::Test {
protected:
    // The three recorders are namespace-level variables and outlive a test, unlike the fixture's
    // members, which GoogleTest builds anew for each one.
    void SetUp() override
    {
        drawn.clear();
        close_notice = false;
        notice_tone = 0;
    }

    // The callbacks capture the fixture, so an app made with these options must be destroyed
    // before it. The tests keep the app in a local variable, which ensures that.
    AppOptions options()
    {
        AppOptions o;
        // Reports the task as started but drops its function. A started task therefore stays
        // unanswered until the test delivers a result, which is what lets the tests look at the
        // pending state.
        o.launch = [this](std::optional<TaskKind> kind, std::function<void()>) {
            launched.push_back(kind);
            return true;
        };
        // Reads the member at each call, so `now += 1s` in a test moves the time of an app that is
        // already running.
        o.now = [this] { return now; };
        o.panels = recording_panels();
        return o;
    }

    // Building an app without a start-up error launches the start-up task. Clearing the record
    // here lets the tests count only what the frames launch; a test about that first launch has to
    // call app_new itself.
    std::unique_ptr<App> start(StartupState startup)
    {
        auto app = app_new(gui.context(), std::move(startup), options());
        launched.clear();
        return app;
    }

    std::unique_ptr<App> signed_in_app()
    {
        auto app = start(services_new({}, dir.path(), nullptr, opener));
        // Applied straight to the state and not sent through the queue, so the app is signed in
        // before its first frame.
        apply_task_event(app->ui_state, events::SignedInChanged { true }, event_time_now());
        // Starts the period of the manifest check at the injected time, so the next one is due at
        // exactly `now` + 1800 s.
        app->ui_state.last_refresh = now;
        return app;
    }

    // Afterwards `drawn` holds just these n frames, while `launched` keeps growing across calls.
    void frames(App& app, int n)
    {
        drawn.clear();
        gui.frames(n, [&](GuiContext& c) { app_update(app, c); });
    }

    // With the real panels, and nothing launched yet.
    std::unique_ptr<App> app_with_panels()
    {
        AppOptions o = options();
        o.panels = Panels {};
        auto app = app_new(gui.context(), services_new({}, dir.path(), nullptr, opener), o);
        launched.clear();
        return app;
    }

    // Signed in, three products listed and the uninstall of one of them
    // waiting for its confirmation.
    std::unique_ptr<App> list_behind_confirmation(std::size_t confirmed_row)
    {
        // The request is put into the state directly, so no click on the list is needed to open
        // the dialog. `confirmed_row` indexes the three products and must be below 3.
        auto app = app_with_panels();
        apply_task_event(app->ui_state, events::SignedInChanged { true }, event_time_now());
        app->ui_state.rows = test::products(3);
        OperationRequest request;
        request.entry = app->ui_state.rows[confirmed_row];
        request.release = request.entry.offered;
        request.kind = OperationKind::Uninstall;
        app->ui_state.pending_confirmation = request;
        return app;
    }

    // Background work is launched without a task kind, and this counts all of it. The reading of
    // the records when the window comes to the front has no kind either, so a test that counts
    // checks should leave the window focus alone.
    std::size_t manifest_checks() const { return std::count(launched.begin(), launched.end(), std::nullopt); }

    test::TempDir dir;
    std::shared_ptr<RecordingOpener> opener = std::make_shared<RecordingOpener>();
    HeadlessGui gui;
    // Every launch in order, with no value for work that does not make the app busy.
    std::vector<std::optional<TaskKind>> launched;
    // Begins at the real time but then moves only when a test moves it. Repaint deadlines are
    // still on the real steady clock, so the two must not be mixed in a comparison.
    MonotonicInstant now = std::chrono::steady_clock::now();
};

// Calls app_new directly because start() would clear the launch this test is about. The settings
// file has to be on disk before the services and the app are built. It gives no VST3 folder, so
// that form field must come out empty.
TEST_F(AppFrames, StartsTheStartupTaskWithTheSavedSettings)
{
    test::write_file(dir / "settings.json", R"({"clap":{"enabled":true,"dir":"/plugins/clap"},"vst3Auto":false})");
    auto services = services_new({}, dir.path(), nullptr, opener);
    auto app = app_new(gui.context(), services, options());
    EXPECT_EQ(launched, (std::vector<std::optional<TaskKind>> { TaskKind::Startup }));
    EXPECT_FALSE(app->ui_state.startup_error);
    EXPECT_FALSE(services->settings_snapshot().vst3_auto);
    EXPECT_FALSE(app->ui_state.settings.vst3_auto);
    EXPECT_EQ(app->ui_state.settings_form.clap_folder_text, "/plugins/clap");
    EXPECT_EQ(app->ui_state.settings_form.vst3_folder_text, "");
    frames(*app, 2);
    EXPECT_EQ(drawn, (std::vector<std::string> { "sign-in", "sign-in" }));
}

TEST_F(AppFrames, FailedRecoveryShowsLaunchBlockedAndNothingReactsOrAnnounces)
{
    // Holding the lock of the data folder is what makes the start-up below fail.
    auto lock = acquire_mutation_lock(dir.path());
    ASSERT_TRUE(lock) << lock.error().message;
    test::EnvOverride env;
    env.set("HALVEX_MANAGER_UPDATE_READY", "abc");
    // Reads the variable set just above, so the order matters: captured earlier, there would be no
    // token to announce.
    capture_update_ready();

    auto app = start(services_new({}, dir.path(), nullptr, opener));
    ASSERT_TRUE(app->ui_state.startup_error);
    EXPECT_FALSE(app->task_runner);
    EXPECT_TRUE(launched.empty());

    testing::internal::CaptureStdout();
    frames(*app, 3);
    gui.click({ 640, 24 });  // the website icon
    frames(*app, 4);
    // Sends actions past the panels too, so the test covers the dispatcher itself and not only the
    // absence of widgets to press.
    dispatch_actions(*app, { actions::OpenWebsite {}, actions::CheckForUpdates {} });
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << "no handshake after a start-up error";
    EXPECT_TRUE(opener->opened.empty());
    EXPECT_TRUE(launched.empty());
    EXPECT_TRUE(drawn.empty()) << "neither the sign-in screen nor the list";
    EXPECT_EQ(gui.frame([&](GuiContext& c) { app_update(*app, c); }).node("Settings"), nullptr);

    // A copy that started normally announces itself once.
    lock = std::unexpected(AppError::local("released"));
    // Assigning an error to `lock` destroyed the lock it held, so this second start can succeed in
    // the same folder.
    auto good = start(services_new({}, dir.path(), nullptr, opener));
    ASSERT_FALSE(good->ui_state.startup_error) << *good->ui_state.startup_error;
    testing::internal::CaptureStdout();
    frames(*good, 3);
    // Three frames give one line. It carries the token captured before the failed start, so the
    // blocked app has not used it up.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "HALVEX_MANAGER_READY:abc\n");
}

TEST_F(AppFrames, ShowsAtMostOneDialogInPriorityOrder)
{
    struct Case {
        const char* name;
        std::function<void(UiState&)> arrange;
        std::vector<std::string> expected;  // one frame
    };
    // Most cases set two neighbours in the order and expect the higher one: confirmation, host
    // wait, found installation, versions, settings. Together they fix the whole chain without
    // trying every combination.
    const std::vector<Case> cases = {
        { "nothing open", [](UiState&) {}, { "list" } },
        { "confirmation over host wait",
            [](UiState& s) {
                s.pending_confirmation = OperationRequest {};
                s.task.host_wait = HostWait { "Synth", "in use" };
            },
            { "list", "confirm" } },
        { "host wait over found installation",
            [](UiState& s) {
                s.task.host_wait = HostWait { "Synth", "in use" };
                s.found_installation = FoundInstallation {};
            },
            { "list", "host-open" } },
        { "found installation, told the app is busy",
            [](UiState& s) {
                s.found_installation = FoundInstallation {};
                s.versions_key = "synth";
                // A running task does not hide the dialog; it only turns the idle flag off, hence
                // "manage-busy".
                s.task.busy = TaskKind::Operation;
            },
            { "list", "manage-busy" } },
        { "versions over settings",
            [](UiState& s) {
                s.versions_key = "synth";
                s.settings_form.settings_open = true;
            },
            { "list", "versions" } },
        { "settings", [](UiState& s) { s.settings_form.settings_open = true; }, { "list", "settings" } },
        { "versions and settings need a sign-in",
            [](UiState& s) {
                s.signed_in = false;
                s.versions_key = "synth";
                s.settings_form.settings_open = true;
            },
            { "sign-in" } },
    };
    for (const auto& c : cases) {
        // A new app for each case, so no dialog state is carried from one into the next.
        auto app = signed_in_app();
        c.arrange(app->ui_state);
        frames(*app, 1);
        EXPECT_EQ(drawn, c.expected) << c.name;
    }
}

TEST_F(AppFrames, PeriodicCheckStartsAfterHalfAnHourWithoutInput)
{
    auto app = signed_in_app();
    // One second short of the 1800 s period that signed_in_app() started.
    now += 1799s;
    frames(*app, 2);
    EXPECT_EQ(manifest_checks(), 0u);
    // The frame asked to run again when the check is due.
    auto wake = gui.context().repaint_handle()->next_deadline();
    ASSERT_TRUE(wake);
    // By the injected clock 1 s is left, and the deadline is that remainder laid on the real
    // clock. The real time is read again here, after the frames, so it can only be later and the
    // bound holds on a slow machine.
    EXPECT_LE(*wake, std::chrono::steady_clock::now() + 1s);

    now += 1s;
    frames(*app, 3);
    EXPECT_EQ(manifest_checks(), 1u) << "one check, then it is pending";
    // The launcher never answers, so the check stays pending under the current generation, and
    // that keeps the second and third frame from starting another.
    EXPECT_EQ(app->ui_state.pending_check, app->ui_state.generation);
}

TEST_F(AppFrames, PeriodicCheckWaitsWhileTheSettingsAreOpenOrATaskRuns)
{
    auto app = signed_in_app();
    // The check is due from here on, so only the open settings and then the running task can be
    // holding it back.
    now += 1800s;
    app->ui_state.settings_form.settings_open = true;
    frames(*app, 2);
    app->ui_state.settings_form.settings_open = false;
    app->ui_state.task.busy = TaskKind::Operation;
    frames(*app, 2);
    EXPECT_EQ(manifest_checks(), 0u);
    app->ui_state.task.busy = std::nullopt;
    frames(*app, 1);
    // A check that came due while blocked is not dropped: the first free frame starts it.
    EXPECT_EQ(manifest_checks(), 1u);
}

// The website was down at start: the list is tried again after 15 s, then
// after waits that double, until a list arrives; then the regular period.
TEST_F(AppFrames, AListThatCouldNotBeLoadedIsRetriedWithGrowingWaits)
{
    auto app = signed_in_app();
    auto at = [&] { return EventTime { now, std::chrono::system_clock::now() }; };
    // Plays the worker's answer. It carries the current generation, the same one that the pending
    // check is asserted to have.
    auto check_answered = [&](Result<VerifiedManifest> result) {
        ASSERT_EQ(app->ui_state.pending_check, app->ui_state.generation);
        apply_task_event(app->ui_state, events::ManifestFetched { std::move(result), app->ui_state.generation }, at());
    };
    // Three seconds pass before the start-up ends, so the first wait must run from that end and
    // not from the sign-in.
    now += 3s;
    apply_task_event(app->ui_state, events::TaskFinished { TaskKind::Startup }, at());
    std::size_t expected = 0;
    // Each wait runs from the previous failed answer, so the tries come 15, 45, 105 and 225 s
    // after the start-up ended. Each is probed one second early and then exactly on time.
    for (auto wait : { 15s, 30s, 60s, 120s }) {
        now += wait - 1s;
        frames(*app, 2);
        EXPECT_EQ(manifest_checks(), expected) << wait.count() << " s: not yet";
        now += 1s;
        frames(*app, 2);
        EXPECT_EQ(manifest_checks(), ++expected) << wait.count() << " s: one try";
        check_answered(std::unexpected(AppError::connection("The website could not be reached.")));
    }
    // The next doubled wait, 2 x 120 s. This try is answered with a list, and from that answer the
    // regular 1800 s period counts.
    now += 240s;
    frames(*app, 1);
    check_answered(VerifiedManifest {});
    now += 1799s;
    frames(*app, 2);
    EXPECT_EQ(manifest_checks(), expected + 1) << "no more tries once a list is held";
    now += 1s;
    frames(*app, 1);
    EXPECT_EQ(manifest_checks(), expected + 2) << "the periodic check";
}

// Only a load that ended without a list is retried, never while the start-up
// still runs, a user task runs, a dialog or the settings are open, or once
// signed out.
TEST_F(AppFrames, AListIsRetriedOnlyWhenTheAppIsFree)
{
    // The start-up ends without any manifest event before it, which is the state of a load that
    // brought no list.
    auto finished = [this](UiState& s) {
        apply_task_event(s, events::TaskFinished { TaskKind::Startup }, { now, {} });
    };
    struct Case {
        const char* what;
        std::function<void(UiState&)> arrange;
        std::size_t checks;
    };
    const std::vector<Case> cases = {
        { "free", [&](UiState& s) { finished(s); }, 1 },
        { "start-up still running", [](UiState&) {}, 0 },
        { "an operation runs",
            [&](UiState& s) {
                finished(s);
                s.task.busy = TaskKind::Operation;
            },
            0 },
        { "a refresh runs",
            [&](UiState& s) {
                finished(s);
                s.task.busy = TaskKind::Refresh;
            },
            0 },
        { "the settings are open",
            [&](UiState& s) {
                finished(s);
                s.settings_form.settings_open = true;
            },
            0 },
        { "a confirmation waits",
            [&](UiState& s) {
                finished(s);
                s.pending_confirmation = OperationRequest {};
            },
            0 },
        { "signed out",
            [&](UiState& s) {
                finished(s);
                apply_task_event(s, events::SignedInChanged { false }, { now, {} });
            },
            0 },
    };
    for (const auto& c : cases) {
        auto app = signed_in_app();
        c.arrange(app->ui_state);
        // Well past the first retry wait of 15 s but far below 1800 s, so a check seen here can
        // only be a retry.
        now += 60s;
        frames(*app, 2);
        EXPECT_EQ(manifest_checks(), c.checks) << c.what;
        // The record belongs to the fixture and not to the app, so without this the check of the
        // "free" case would be counted in every later one.
        launched.clear();
    }
}

TEST_F(AppFrames, ExpiredSignInIsSignedOutOnceTheRefreshEnds)
{
    auto app = signed_in_app();
    app->ui_state.task.busy = TaskKind::Refresh;
    // Set by hand while the refresh is still marked as running; the sign-out has to wait for that
    // task to end.
    app->ui_state.sign_in_expired = true;
    frames(*app, 2);
    EXPECT_TRUE(launched.empty());
    // Goes through the queue, so app_update itself must take in the end of the refresh and then
    // act on the expired sign-in. Three frames must still give a single sign-out.
    app->task_events.sender().send(events::TaskFinished { TaskKind::Refresh });
    frames(*app, 3);
    EXPECT_EQ(launched, (std::vector<std::optional<TaskKind>> { TaskKind::SignOut }));
    EXPECT_EQ(manifest_checks(), 0u);
}

TEST_F(AppFrames, NoticeGoesAfterMoreThanSevenSecondsOrWhenClosed)
{
    struct Case {
        LogLevel level;
        int tone;
    };
    // The level picks the tone, and both levels last equally long.
    for (auto [level, tone] : { Case { LogLevel::Error, 7 }, Case { LogLevel::Success, 5 } }) {
        auto app = signed_in_app();
        app->ui_state.notice = StatusNotice { "Installed Synth 2.0.0.", now, level };
        frames(*app, 1);
        EXPECT_EQ(notice_tone, tone);
        now += 7s;
        frames(*app, 1);
        EXPECT_TRUE(app->ui_state.notice) << "exactly 7 s still shows";
        // The limit is exclusive: 7.000 s still shows and 7.001 s does not.
        now += 1ms;
        frames(*app, 1);
        EXPECT_FALSE(app->ui_state.notice);
    }

    auto app = signed_in_app();
    // The notice is dated 5 s ahead of the clock, so its age would be negative.
    app->ui_state.notice = StatusNotice { "Signed out.", now + 5s, LogLevel::Success };
    frames(*app, 1);
    EXPECT_TRUE(app->ui_state.notice) << "a time that cannot be measured counts as 0";
    // The age still counts as 0 here, so only the panel's answer can remove the notice.
    close_notice = true;
    frames(*app, 1);
    EXPECT_FALSE(app->ui_state.notice);
}

// Another window may have changed the records while this one was behind it.
TEST_F(AppFrames, ComingToTheFrontReadsTheRecordsAgain)
{
    auto app = signed_in_app();
    frames(*app, 2);
    // Losing the front must launch nothing; only the change back to it does, and once, however
    // many frames follow.
    gui.set_window_info({ std::nullopt, false, 1 });
    frames(*app, 2);
    EXPECT_TRUE(launched.empty());
    gui.set_window_info({ std::nullopt, true, 1 });
    frames(*app, 3);
    EXPECT_EQ(launched, std::vector<std::optional<TaskKind>> { std::nullopt }) << "one background read, not busy";
    EXPECT_FALSE(app->ui_state.is_busy());
}

TEST_F(AppFrames, TaskEventsAreAppliedInTheNextFrame)
{
    auto app = signed_in_app();
    auto sender = app->task_events.sender();
    // Both events are queued before the frame. The single frame applies them in order and before
    // drawing, so it already shows the sign-in screen and never the list.
    sender.send(events::Notice { "first", LogLevel::Info });
    sender.send(events::SignedInChanged { false });
    frames(*app, 1);
    ASSERT_FALSE(app->ui_state.log.empty());
    EXPECT_EQ(app->ui_state.log.back().message, "first");
    EXPECT_FALSE(app->ui_state.signed_in);
    EXPECT_EQ(drawn, (std::vector<std::string> { "sign-in" }));
}

// The real panels: a list behind the uninstall confirmation.
TEST_F(AppFrames, AnOpenDialogHoldsTheKeyboard)
{
    auto app = list_behind_confirmation(1);
    auto frame = [&] { gui.frame([&](GuiContext& c) { app_update(*app, c); }); };
    for (int i = 0; i < 3; ++i)
        frame();

    // Ctrl+Tab, then Tab, then Space, any number of times: focus never leaves the dialog.
    for (int round = 0; round < 4 && app->ui_state.pending_confirmation; ++round) {
        // Dear ImGui takes the modifier and the physical key as separate inputs, so both are
        // pressed here and both released below.
        gui.key(ImGuiMod_Ctrl, true);
        gui.key(ImGuiKey_LeftCtrl, true);
        gui.tap_key(ImGuiKey_Tab);
        frame();
        gui.key(ImGuiMod_Ctrl, false);
        gui.key(ImGuiKey_LeftCtrl, false);
        frame();
        ImGuiWindow* nav = gui.context().imgui()->NavWindow;
        ASSERT_NE(nav, nullptr);
        // The root window is compared because the focus may sit in a child window of the dialog.
        EXPECT_NE(std::string(nav->RootWindow->Name).find("##confirm-dialog"), std::string::npos)
            << "round " << round << ": " << nav->RootWindow->Name;
        gui.tap_key(ImGuiKey_Tab);
        frame();
        frame();
    }
    // Presses whatever holds the focus after the rounds above. A launched operation would mean
    // that it was a button of the list or the confirming button.
    gui.tap_key(ImGuiKey_Space);
    frame();
    frame();
    EXPECT_EQ(std::count(launched.begin(), launched.end(), TaskKind::Operation), 0)
        << "nothing behind the dialog was pressed, and Space alone never uninstalls";
}

// Ctrl+Tab is no key of this window: no window switcher opens over it and the
// keyboard stays where it was, with a dialog open or not.
TEST_F(AppFrames, CtrlTabOpensNoWindowSwitcher)
{
    for (bool dialog : { false, true }) {
        SCOPED_TRACE(dialog ? "settings open" : "list");
        auto app = app_with_panels();
        apply_task_event(app->ui_state, events::SignedInChanged { true }, event_time_now());
        app->ui_state.rows = test::products(2);
        app->ui_state.settings_form.settings_open = dialog;
        auto frame = [&] { gui.frame([&](GuiContext& c) { app_update(*app, c); }); };
        gui.tap_key(ImGuiKey_Tab);  // the keyboard on a widget, as a person using it has it
        for (int i = 0; i < 3; ++i)
            frame();
        ImGuiContext& g = *gui.context().imgui();
        ASSERT_NE(g.NavWindow, nullptr);
        // A copy of the name and the widget's id, taken before the keys are pressed, to compare
        // with once Ctrl is released.
        const std::string focused = g.NavWindow->RootWindow->Name;
        const ImGuiID focused_widget = g.NavId;

        gui.key(ImGuiMod_Ctrl, true);
        gui.key(ImGuiKey_LeftCtrl, true);
        gui.tap_key(ImGuiKey_Tab);
        int switching = 0;
        for (int i = 0; i < 30; ++i) {  // half a second with Ctrl held
            frame();
            // Looks at Dear ImGui's own switching target in each frame, as the target can be set
            // before the list window is drawn.
            switching += g.NavWindowingTarget != nullptr;
        }
        EXPECT_EQ(switching, 0) << "frames with a window switcher";
        ImGuiWindow* list = ImGui::FindWindowByName("###NavWindowingList");
        EXPECT_TRUE(list == nullptr || !list->WasActive) << "the switcher's list was drawn";
        // Dear ImGui moves the focus to the chosen window when Ctrl is released, so the focus is
        // compared only after this.
        gui.key(ImGuiMod_Ctrl, false);
        gui.key(ImGuiKey_LeftCtrl, false);
        for (int i = 0; i < 3; ++i)
            frame();
        ASSERT_NE(g.NavWindow, nullptr);
        EXPECT_EQ(g.NavWindow->RootWindow->Name, focused);
        EXPECT_EQ(g.NavId, focused_widget);
    }
}

// Tab walks every enabled widget of the screen in reading order, the title
// bar's first, and round again.
TEST_F(AppFrames, TabReachesEveryWidgetOfTheScreenInReadingOrder)
{
    auto app = app_with_panels();
    apply_task_event(app->ui_state, events::SignedInChanged { true }, event_time_now());
    app->ui_state.rows = test::products(2);
    auto frame = [&] { return gui.frame([&](GuiContext& c) { app_update(*app, c); }); };
    for (int i = 0; i < 3; ++i)
        frame();
    std::vector<std::string> reached;
    for (int i = 0; i < 10; ++i) {
        // Two frames for each press: the first takes the key, and the output of the second shows
        // where the focus ended.
        gui.tap_key(ImGuiKey_Tab);
        frame();
        test::FrameOutput out = frame();
        for (const auto& n : out.accessibility)
            if (n.focused) reached.push_back(n.label);
    }
    // Nine widgets and ten presses, so the last entry is the first widget again and proves the
    // wrap-around.
    const std::vector<std::string> expected { "Settings", "Halvex Software website", "Minimise window",
        "Maximise window", "Close window", "Install Alpha Synth", "More actions for Alpha Synth", "Update Brass Choir",
        "More actions for Brass Choir", "Settings" };
    EXPECT_EQ(reached, expected);
}

// The opening focus never takes the keys from a field the person clicked:
// after signing out of the settings window, each field gets its own text.
TEST_F(AppFrames, TheOpeningFocusLeavesAClickedFieldItsKeys)
{
    auto app = app_with_panels();
    // Hides the fixture's helper of the same name, because this test needs the output of the last
    // frame to find the fields.
    auto frames = [&](int n) {
        test::FrameOutput out;
        for (int i = 0; i < n; ++i)
            out = gui.frame([&](GuiContext& c) { app_update(*app, c); });
        return out;
    };
    apply_task_event(app->ui_state, events::SignedInChanged { true }, event_time_now());
    app->ui_state.settings_form.settings_open = true;
    frames(3);
    apply_task_event(app->ui_state, events::SignedInChanged { false }, event_time_now());
    app->ui_state.settings_form.settings_open = false;
    test::FrameOutput out = frames(3);
    auto centre = [](const AccessNode* n) { return ImVec2 { (n->min.x + n->max.x) / 2, (n->min.y + n->max.y) / 2 }; };
    ASSERT_NE(out.node("Password"), nullptr);
    gui.click(centre(out.node("Username or email")));
    frames(3);
    gui.type_text("demo-mfa");
    frames(3);
    // Uses the position from the output taken before the first click; typing a user name must not
    // have moved the field.
    gui.click(centre(out.node("Password")));
    frames(3);
    gui.type_text("pw");
    frames(3);
    // Had the opening focus come back after a click, text typed for one field would have landed in
    // the other.
    EXPECT_EQ(app->ui_state.sign_in_form.identifier_text, "demo-mfa");
    EXPECT_EQ(app->ui_state.sign_in_form.password_text, "pw");
}

// Closing a dialog asks for a frame at once: the frame after it has no
// backdrop, so the next click reaches the list even when it comes as the
// very next event.
TEST_F(AppFrames, ClosingADialogAsksForAFrameSoTheNextClickIsNotLost)
{
    // The dialog concerns the third row, so the click further down lands on a product that has
    // nothing to do with it.
    auto app = list_behind_confirmation(2);
    auto frame = [&] { return gui.frame([&](GuiContext& c) { app_update(*app, c); }); };
    frame();
    frame();
    test::FrameOutput out = frame();
    auto repaint = gui.context().repaint_handle();
    // Uses up the requests left from the opening frames. Without this the later check could pass
    // on an old request and not on the one made by closing.
    repaint->take_due(std::chrono::steady_clock::now());

    gui.tap_key(ImGuiKey_Escape);
    frame();
    ASSERT_FALSE(app->ui_state.pending_confirmation);
    ASSERT_TRUE(repaint->take_due(std::chrono::steady_clock::now())) << "no frame asked for after the dialog closed";
    out = frame();  // the frame the shell draws on that request

    const AccessNode* install = out.node("Install Alpha Synth");
    ASSERT_NE(install, nullptr);
    gui.click({ (install->min.x + install->max.x) / 2, (install->min.y + install->max.y) / 2 });
    frame();
    frame();
    // Exactly one operation: the click reached the install button, and Escape did not confirm the
    // uninstall.
    EXPECT_EQ(std::count(launched.begin(), launched.end(), TaskKind::Operation), 1);
}

// Typing at once reaches the user-name field, at start with a notice showing
// and again after signing out.
TEST_F(AppFrames, TheUserNameFieldHasTheKeyboardWhenTheSignInScreenOpens)
{
    auto app = app_with_panels();
    app->ui_state.notice = StatusNotice { "The website could not be reached.", now, LogLevel::Error };
    auto frames = [&](int n) { gui.frames(n, [&](GuiContext& c) { app_update(*app, c); }); };
    frames(3);
    gui.type_text("ann");
    frames(2);
    EXPECT_EQ(app->ui_state.sign_in_form.identifier_text, "ann");

    // Signing in and drawing the list makes the sign-in screen go away, so the sign-out below
    // opens it afresh and the focus has to be given a second time.
    apply_task_event(app->ui_state, events::SignedInChanged { true }, event_time_now());
    frames(3);
    apply_task_event(app->ui_state, events::SignedInChanged { false }, event_time_now());
    // Empties the field so that the last check sees only what is typed after the sign-out, not
    // "ann" as well.
    app->ui_state.sign_in_form.identifier_text.clear();
    frames(3);
    gui.type_text("bo");
    frames(2);
    EXPECT_EQ(app->ui_state.sign_in_form.identifier_text, "bo");
}

}  // namespace
}  // namespace halvex::ui
