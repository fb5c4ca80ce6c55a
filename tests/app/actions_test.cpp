/*
 * Drives apply_action with one action at a time and checks what it does to a UiState and which
 * tasks it would start. The fixture's launcher notes the task kind and drops the work, so a
 * started task never finishes: busy, pending_check and records_reload stay as the start left them,
 * and a second action can be tested against them. Tests that walk a table call SetUp again for a
 * fresh state per case, while the temporary folder lives for the whole test.
 */
#include "app/actions.hpp"
#include "local_state/settings.hpp"
#include "services/services.hpp"
#include "support/recording_opener.hpp"
#include "support/temp_dir.hpp"

#include <functional>
#include <gtest/gtest.h>

namespace halvex {
namespace {

using namespace std::chrono_literals;
using test::RecordingOpener;

// The size of 1234 comes back as the download total in the progress checks.
Release synth_release(std::string version)
{
    Release r;
    r.version = std::move(version);
    r.display_name = "Synth";
    r.size = 1234;
    // Reads r.version, since the parameter has already been moved from.
    r.url = "https://example.test/synth-" + r.version + ".zip";
    return r;
}

// Each listed version stands in a different relation to the computer: 2.0.0 is offered but not
// installed, 1.5.0 is a side copy and 1.0.0 is the main copy. The tests tell by the version alone
// which release or record a request picked. 1.0.0 comes last in versions, so that pop_back
// withdraws the installed release.
CatalogEntry synth_row()
{
    CatalogEntry row;
    row.key = "synth";
    row.display_name = "Synth";
    row.offered = synth_release("2.0.0");
    row.versions = { synth_release("2.0.0"), synth_release("1.5.0"), synth_release("1.0.0") };
    row.main_copy = InstalledRecord { "synth", "Synth", "1.0.0" };
    row.side_copies = { InstalledRecord { "synth", "Synth", "1.5.0", "stable", "", {}, {}, true } };
    return row;
}

// A scan result with one bundle per path, in the order given; no paths give a result without
// bundles. The beta channel and build 77 are set so that a test can see them carried over into the
// adopted record.
ExistingInstallation found_synth(std::vector<std::filesystem::path> paths)
{
    ExistingInstallation found { synth_release("2.0.0"), {} };
    found.release.channel = "beta";
    found.release.build = "77";
    for (auto& path : paths) {
        FoundBundle bundle;
        // The name has to be taken before the next line moves the path away.
        bundle.bundle_name = path.filename().string();
        bundle.path = std::move(path);
        found.bundles.push_back(std::move(bundle));
    }
    return found;
}

// A signed-in state with the synth row, its dialogs open and the form
// filled, and a runner whose launcher records what would have started.
class Actions : public ::testing::Test {
protected:
    // Runs before each test and again wherever a test needs a clean start, so it resets what the
    // members collected as well as building services, runner and state anew. Files in dir survive
    // such a second call.
    void SetUp() override
    {
        launched.clear();
        opener->opened.clear();
        services = services_new({}, dir.path(), nullptr, opener);
        // The launcher returns true, as if the task had started, but never calls the function it
        // is given. The work stays undone and no task event arrives from it.
        runner = TaskRunner { receiver.sender(), services, nullptr,
            [this](std::optional<TaskKind> kind, std::function<void()>) {
                launched.push_back(kind);
                return true;
            } };
        state = ui_state_new(std::nullopt);
        apply_task_event(state, events::SignedInChanged { true }, event_time_now());
        // At the front, so that rows[0] is the synth row for tests that edit it in place.
        state.rows.insert(state.rows.begin(), synth_row());
    }

    void act(AppAction action) { apply_action(runner, state, std::move(action)); }

    test::TempDir dir;
    std::shared_ptr<RecordingOpener> opener = std::make_shared<RecordingOpener>();
    std::shared_ptr<Services> services;
    TaskEventReceiver receiver;
    // A placeholder until SetUp, which puts in the real services and the recording launcher. It
    // has to be declared after receiver, whose sender its initializer takes.
    TaskRunner runner { receiver.sender(), nullptr, nullptr };
    // One entry per launch, in order; nullopt stands for a task launched without a kind, which
    // does not make the app busy.
    std::vector<std::optional<TaskKind>> launched;
    UiState state;
};

// Every action while a user task runs: the ten that still apply show their
// effect, the others leave the state as it was and start nothing.
TEST_F(Actions, BusyRule)
{
    struct Case {
        AppAction action;
        std::function<bool(const UiState&, const RecordingOpener&)> applied;  // none: dropped
    };
    // An empty std::function converts to false, and the loop below reads that as "this action is
    // dropped while busy".
    auto unchanged = std::function<bool(const UiState&, const RecordingOpener&)> {};
    const Case cases[] = {
        { actions::SignInWithBrowser {}, unchanged },
        { actions::CancelSignIn {}, [](auto& s, auto&) { return s.task.cancel_flag->load(); } },
        { actions::CancelHostWait {}, [](auto& s, auto&) { return s.task.cancel_flag->load(); } },
        { actions::SignInWithPassword {}, unchanged },
        { actions::SignOut {}, unchanged },
        { actions::CheckForUpdates {}, unchanged },
        { actions::CheckManifest {}, unchanged },
        { actions::RequestOperation { "synth", OperationKind::Update }, unchanged },
        { actions::RequestOperation { "synth", OperationKind::Uninstall }, unchanged },
        { actions::RequestVersionOperation { "synth", "1.5.0", true, OperationKind::Install }, unchanged },
        { actions::ShowVersions { "other" }, [](auto& s, auto&) { return s.versions_key == "other"; } },
        { actions::FindExistingInstallation { "synth" }, unchanged },
        { actions::ManageInstallation {}, unchanged },
        { actions::CloseVersions {}, [](auto& s, auto&) { return !s.versions_key; } },
        { actions::ConfirmOperation {}, unchanged },
        { actions::DismissDialogs {}, [](auto& s, auto&) { return !s.pending_confirmation && !s.found_installation; } },
        { actions::OpenSettings {}, [](auto& s, auto&) { return s.settings_form.settings_open; } },
        { actions::CloseSettings {}, [](auto& s, auto&) { return !s.settings_form.settings_open; } },
        { actions::SaveSettings {},
            [](auto& s, auto&) { return !s.log.empty() && s.log.back().level == LogLevel::Error; } },
        { actions::ClearLog {}, [](auto& s, auto&) { return s.log.empty(); } },
        { actions::OpenWebsite {}, [](auto&, auto& o) { return o.opened.size() == 1; } },
        { actions::ReloadRecords {}, unchanged },
        { actions::ReportError { "No folder chooser could be shown." },
            [](auto& s, auto&) {
                // The error has to show up both as the last log entry and as the notice, with the
                // same text.
                return s.log.back().message == "No folder chooser could be shown."
                    && s.log.back().level == LogLevel::Error && s.notice && s.notice->level == LogLevel::Error
                    && s.notice->text == s.log.back().message;
            } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.action.index());
        SetUp();
        // Only the flag is set and no task is launched, so launched has to stay empty for every
        // case.
        state.task.busy = TaskKind::Operation;
        // From here on the state is filled so that each action would have something to do if the
        // app were idle. Without a name and password, for instance, a sign-in would be refused for
        // the empty form, and the case would say nothing about the busy rule.
        state.sign_in_form.identifier_text = "me";
        state.sign_in_form.password_text = "pw";
        state.versions_key = "synth";
        // The number is the zero-based place of CloseSettings among the alternatives of AppAction,
        // so it has to follow when that order changes. The other cases start with the settings
        // closed, which gives OpenSettings a visible effect.
        state.settings_form.settings_open = c.action.index() == 16;  // CloseSettings has to close something
        // Gives ConfirmOperation something to start and DismissDialogs something to close; the
        // found installation below does the same for ManageInstallation.
        state.pending_confirmation = operation_request_for_row(OperationKind::Uninstall, synth_row());
        state.found_installation = FoundInstallation { synth_row(), found_synth({ dir.path() / "Synth.clap" }) };
        state.settings_form.clap_folder_text = "relative";  // a save reports it
        // Gives ClearLog an entry to remove, and the dropped actions a log that must come out
        // equal.
        append_log(state, LogLevel::Info, "kept", event_time_now());
        auto before = state;

        // The predicate and the real effect are checked against the same table, so the two cannot
        // drift apart unnoticed.
        EXPECT_EQ(applies_while_busy(c.action), bool(c.applied));
        act(c.action);
        EXPECT_TRUE(launched.empty());
        // Holds for the actions that apply as well: a cancel only raises the flag and leaves the
        // task marked as running.
        EXPECT_EQ(state.task.busy, TaskKind::Operation);
        if (c.applied) {
            EXPECT_TRUE(c.applied(state, *opener));
            continue;
        }
        EXPECT_FALSE(state.task.cancel_flag->load());
        EXPECT_EQ(state.versions_key, before.versions_key);
        EXPECT_EQ(state.pending_confirmation, before.pending_confirmation);
        // Only its presence is compared, unlike the neighbouring fields.
        EXPECT_TRUE(state.found_installation);
        EXPECT_EQ(state.pending_check, before.pending_check);
        EXPECT_EQ(state.sign_in_form.sign_in_message, before.sign_in_form.sign_in_message);
        EXPECT_EQ(state.task.running_operation, before.task.running_operation);
        EXPECT_EQ(state.log, before.log);
    }
}

// What each task-starting action does to an idle state.
TEST_F(Actions, StartingTasks)
{
    struct Case {
        AppAction action;
        // The kind handed to the launcher. CheckManifest is launched without one, so this is
        // nullopt although a task did start.
        std::optional<TaskKind> started;
        std::optional<TaskKind> busy_after;
    };
    const std::optional<TaskKind> idle;
    const Case cases[] = {
        { actions::SignInWithBrowser {}, TaskKind::WebsiteSignIn, TaskKind::WebsiteSignIn },
        { actions::SignOut {}, TaskKind::SignOut, TaskKind::SignOut },
        { actions::CheckForUpdates {}, TaskKind::Refresh, TaskKind::Refresh },
        { actions::CheckManifest {}, std::nullopt, idle },
        { actions::FindExistingInstallation { "synth" }, TaskKind::Refresh, TaskKind::Refresh },
        { actions::RequestOperation { "synth", OperationKind::Update }, TaskKind::Operation, TaskKind::Operation },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.action.index());
        SetUp();
        act(c.action);
        // Has to be an ASSERT, because the next line indexes the first entry.
        ASSERT_EQ(launched.size(), 1u);
        EXPECT_EQ(launched[0], c.started);
        EXPECT_EQ(state.task.busy, c.busy_after);
        // A second task in the same frame is dropped, the check included;
        // the check itself leaves the app idle.
        act(actions::CheckManifest {});
        act(actions::CheckForUpdates {});
        // After a task that made the app busy, both further actions are dropped and the count
        // stays at 1. After CheckManifest the second check is dropped because one is pending, but
        // the app is idle, so CheckForUpdates starts and the count is 2.
        EXPECT_EQ(launched.size(), !c.busy_after ? 2u : 1u);
    }
}

// A stale cancel must not stop a new browser sign-in or operation, so starting one of those lowers
// the flag. The password sign-in and the update check leave it as they find it.
TEST_F(Actions, CancelFlagIsClearedOnlyByTheTasksThatWatchIt)
{
    struct Case {
        AppAction action;
        bool cleared;
    };
    const Case cases[] = {
        { actions::SignInWithBrowser {}, true },
        { actions::RequestOperation { "synth", OperationKind::Install }, true },
        { actions::SignInWithPassword {}, false },
        { actions::CheckForUpdates {}, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.action.index());
        SetUp();
        // Needed by the password case only, which would not launch with an empty form.
        state.sign_in_form.identifier_text = "me";
        state.sign_in_form.password_text = "pw";
        state.task.cancel_flag->store(true);  // a "Cancel" of an earlier task
        act(c.action);
        ASSERT_EQ(launched.size(), 1u);
        // The flag was raised above, so it reads false after a start that clears it and true after
        // one that does not.
        EXPECT_EQ(state.task.cancel_flag->load(), !c.cleared);
    }
}

// Starting an operation closes the versions dialog and sets the progress at once, before any task
// event: 0 of the 1234 bytes of the offered release.
TEST_F(Actions, StartOperationSetsTheRunningOperation)
{
    state.versions_key = "synth";
    act(actions::RequestOperation { "synth", OperationKind::Update });
    EXPECT_FALSE(state.versions_key);
    EXPECT_EQ(state.task.running_operation, (RunningOperation { "synth", OperationKind::Update }));
    EXPECT_EQ(state.task.progress, (OperationProgress { 0, 1234 }));

    SetUp();
    // The entry for 2.0.0 in row.versions keeps its size, so the missing total shows that the
    // figure comes from row.offered.
    state.rows[0].offered.size.reset();
    act(actions::RequestOperation { "synth", OperationKind::Install });
    EXPECT_EQ(state.task.progress, (OperationProgress { 0, std::nullopt }));
}

TEST_F(Actions, PasswordSignIn)
{
    struct Case {
        std::string identifier;
        std::string password;
        bool locked;
        bool started;
        // What the form shows afterwards. It holds "earlier" beforehand, so nullopt means that the
        // start cleared it and "earlier" that the action did not touch it.
        std::optional<std::string> message;
    };
    const Case cases[] = {
        { "  me  ", "  ", false, true, std::nullopt },  // a password of blanks is sent as typed
        { "   ", "pw", false, false, "Enter your username and password." },
        { "me", "", false, false, "Enter your username and password." },
        { "me", "pw", true, false, "earlier" },  // locked out: silently ignored
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.identifier + "/" + c.password);
        SetUp();
        // SetUp leaves the state signed in; a password sign-in is tried here from the signed-out
        // form.
        apply_task_event(state, events::SignedInChanged { false }, event_time_now());
        state.sign_in_form.identifier_text = c.identifier;
        state.sign_in_form.password_text = c.password;
        state.sign_in_form.sign_in_message = "earlier";
        if (c.locked) state.sign_in_form.locked_until = std::chrono::steady_clock::now() + 60s;
        act(actions::SignInWithPassword {});
        EXPECT_EQ(launched.size(), c.started ? 1u : 0u);
        EXPECT_EQ(state.task.busy, c.started ? std::optional(TaskKind::PasswordSignIn) : std::nullopt);
        EXPECT_EQ(state.sign_in_form.sign_in_message, c.message);
    }
    // Once the lock-out has passed the sign-in starts again.
    state.sign_in_form.locked_until = std::chrono::steady_clock::now() - 1s;
    act(actions::SignInWithPassword {});
    EXPECT_EQ(launched.size(), 1u);
}

// An uninstall is only parked in pending_confirmation, and ConfirmOperation launches what is
// parked there. Once the dialog has been dismissed, a confirmation finds nothing and starts
// nothing.
TEST_F(Actions, UninstallWaitsForConfirmation)
{
    act(actions::RequestOperation { "synth", OperationKind::Uninstall });
    EXPECT_TRUE(launched.empty());
    EXPECT_EQ(state.task.busy, std::nullopt);
    ASSERT_TRUE(state.pending_confirmation);
    // The main copy's version, not the 2.0.0 on offer: an uninstall concerns what is installed.
    EXPECT_EQ(state.pending_confirmation->installed->version, "1.0.0");
    act(actions::DismissDialogs {});
    EXPECT_FALSE(state.pending_confirmation);
    act(actions::ConfirmOperation {});
    EXPECT_TRUE(launched.empty());

    act(actions::RequestOperation { "synth", OperationKind::Uninstall });
    act(actions::ConfirmOperation {});
    ASSERT_EQ(launched.size(), 1u);
    EXPECT_FALSE(state.pending_confirmation);
    EXPECT_EQ(state.task.running_operation, (RunningOperation { "synth", OperationKind::Uninstall }));
    EXPECT_FALSE(state.task.progress);  // an uninstall downloads nothing
}

// Calls operation_request_for_row directly, without runner or state. Update and Install take the
// offered release, while Repair looks for the installed version among row.versions and falls back
// to the offered release when it is not there.
TEST_F(Actions, RequestsBuiltFromTheRow)
{
    struct Case {
        OperationKind kind;
        bool drop_installed_release;
        std::string release;
    };
    const Case cases[] = {
        { OperationKind::Update, false, "2.0.0" }, { OperationKind::Install, false, "2.0.0" },
        { OperationKind::Repair, false, "1.0.0" },
        { OperationKind::Repair, true, "2.0.0" },  // no longer published: the offered one
    };
    for (const auto& c : cases) {
        auto row = synth_row();
        // Removes 1.0.0, the last of the versions, while the main copy still names it.
        if (c.drop_installed_release) row.versions.pop_back();
        auto request = operation_request_for_row(c.kind, row);
        EXPECT_EQ(request.release.version, c.release);
        EXPECT_EQ(request.installed, row.main_copy);
        EXPECT_FALSE(request.side_by_side);
        EXPECT_EQ(request.kind, c.kind);
        EXPECT_EQ(request.entry.key, "synth");
    }
    auto fresh = synth_row();
    // With no main copy there is no version to repair, so the offered release is taken and the
    // request carries no installed record.
    fresh.main_copy.reset();
    EXPECT_EQ(operation_request_for_row(OperationKind::Repair, fresh).release.version, "2.0.0");
    EXPECT_FALSE(operation_request_for_row(OperationKind::Repair, fresh).installed);
}

// The copy is looked up by version among the main copy and the side copies. Uninstall is used
// because it stops at the confirmation, where the whole request can be inspected; an install would
// launch at once.
TEST_F(Actions, VersionRequestsCarryTheMatchingCopy)
{
    struct Case {
        std::string version;
        std::optional<std::string> installed;
        bool side;
    };
    // 1.0.0 finds the main copy, 1.5.0 the side copy and 2.0.0 neither. All three ask for side by
    // side, so `side` shows that the record's own mark is kept and not overwritten by the wish in
    // the action.
    const Case cases[] = { { "1.0.0", "1.0.0", false }, { "1.5.0", "1.5.0", true }, { "2.0.0", std::nullopt, false } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.version);
        // A leftover request from the previous case would hide an action that did nothing.
        state.pending_confirmation.reset();
        act(actions::RequestVersionOperation { "synth", c.version, true, OperationKind::Uninstall });
        ASSERT_TRUE(state.pending_confirmation);
        EXPECT_EQ(state.pending_confirmation->release.version, c.version);
        EXPECT_TRUE(state.pending_confirmation->side_by_side);
        // Stops the test on a mismatch, so that the record is not read below when it is absent.
        ASSERT_EQ(state.pending_confirmation->installed.has_value(), c.installed.has_value());
        if (c.installed) {
            EXPECT_EQ(state.pending_confirmation->installed->version, *c.installed);
            EXPECT_EQ(state.pending_confirmation->installed->side, c.side);
        }
    }
    // A version or a key that is not listed (any more) does nothing.
    state.pending_confirmation.reset();
    // An unknown version of a known row comes first, then an unknown key for each of the three
    // actions that carry one.
    act(actions::RequestVersionOperation { "synth", "9.9.9", false, OperationKind::Uninstall });
    act(actions::RequestVersionOperation { "gone", "1.0.0", false, OperationKind::Install });
    act(actions::RequestOperation { "gone", OperationKind::Uninstall });
    act(actions::FindExistingInstallation { "gone" });
    EXPECT_FALSE(state.pending_confirmation);
    EXPECT_TRUE(launched.empty());
    EXPECT_EQ(state.task.busy, std::nullopt);

    // The counterpart to the uninstalls above: an install of a listed version needs no
    // confirmation.
    act(actions::RequestVersionOperation { "synth", "1.5.0", true, OperationKind::Install });
    ASSERT_EQ(launched.size(), 1u);
    EXPECT_EQ(state.task.running_operation, (RunningOperation { "synth", OperationKind::Install }));
}

// The bundles found on disk become the installed record of an ordinary install. That record is
// made from the found release and the bundle paths, and it takes the place of the row's own main
// copy, 1.0.0.
TEST_F(Actions, ManageInstallationAdoptsTheFoundBundles)
{
    auto found = found_synth({ dir.path() / "Synth.clap", dir.path() / "Synth.vst3" });
    auto request = existing_installation_request(FoundInstallation { synth_row(), found });
    EXPECT_EQ(request.kind, OperationKind::Install);
    EXPECT_FALSE(request.side_by_side);
    EXPECT_EQ(request.release, found.release);
    // Version, channel and build come from the found release. Each path is paired with nullopt,
    // and the final false marks the copy as the main one.
    InstalledRecord adopted { "synth", "Synth", "2.0.0", "beta", "77",
        { { dir.path() / "Synth.clap", std::nullopt }, { dir.path() / "Synth.vst3", std::nullopt } }, std::nullopt,
        false };
    EXPECT_EQ(request.installed, adopted);

    state.found_installation = FoundInstallation { synth_row(), found };
    act(actions::ManageInstallation {});
    EXPECT_FALSE(state.found_installation);
    ASSERT_EQ(launched.size(), 1u);
    EXPECT_EQ(state.task.busy, TaskKind::Operation);

    // Nothing found: the dialog closes and nothing starts.
    SetUp();
    state.found_installation = FoundInstallation { synth_row(), found_synth({}) };
    act(actions::ManageInstallation {});
    EXPECT_FALSE(state.found_installation);
    EXPECT_TRUE(launched.empty());
}

TEST_F(Actions, CheckManifestOnlyWhenSignedInAndNoneIsPending)
{
    act(actions::CheckManifest {});
    // The pending check is recorded under the current generation. Nothing completes it here, so
    // the second CheckManifest finds it pending and is dropped.
    EXPECT_EQ(state.pending_check, state.generation);
    act(actions::CheckManifest {});
    EXPECT_EQ(launched.size(), 1u);

    SetUp();
    // Signing out has to come after SetUp, which signs in.
    apply_task_event(state, events::SignedInChanged { false }, event_time_now());
    act(actions::CheckManifest {});
    EXPECT_TRUE(launched.empty());
    EXPECT_FALSE(state.pending_check);
}

// The reload of the records leaves the app idle, and one runs at a time.
TEST_F(Actions, ReloadRecordsWhileSignedInAndNoneRuns)
{
    act(actions::ReloadRecords {});
    EXPECT_EQ(launched, std::vector<std::optional<TaskKind>> { std::nullopt });
    EXPECT_TRUE(state.records_reload.running);
    // The running reload is tracked in records_reload alone, which is why CheckForUpdates can
    // still start beside it further down.
    EXPECT_FALSE(state.is_busy());
    act(actions::ReloadRecords {});
    EXPECT_EQ(launched.size(), 1u);
    act(actions::CheckForUpdates {});
    EXPECT_EQ(launched.size(), 2u);

    SetUp();
    apply_task_event(state, events::SignedInChanged { false }, event_time_now());
    act(actions::ReloadRecords {});
    EXPECT_TRUE(launched.empty());
}

TEST_F(Actions, DialogFields)
{
    act(actions::ShowVersions { "synth" });
    EXPECT_EQ(state.versions_key, "synth");
    // The choice belongs to one opening of the dialog: showing the versions again resets it, even
    // for the same key.
    state.keep_installed = true;
    act(actions::ShowVersions { "synth" });
    EXPECT_FALSE(state.keep_installed);
    act(actions::CloseVersions {});
    EXPECT_FALSE(state.versions_key);

    act(actions::OpenSettings {});
    EXPECT_TRUE(state.settings_form.settings_open);
    act(actions::CloseSettings {});
    EXPECT_FALSE(state.settings_form.settings_open);

    append_log(state, LogLevel::Error, "shown", event_time_now());
    act(actions::ClearLog {});
    EXPECT_TRUE(state.log.empty());
    ASSERT_TRUE(state.notice);  // the notice stays until it times out
    EXPECT_EQ(state.notice->text, "shown");

    act(actions::OpenWebsite {});
    EXPECT_EQ(opener->opened, std::vector<std::string> { builtin_website_origin() });
}

// Both folders are checked on each save and each field gets its own refusal, but only one message
// is logged. Any refusal stops the whole save: neither the services' settings nor the file change.
TEST_F(Actions, SaveSettingsChecksFoldersAndWritesOnlyChanges)
{
    auto file = dir.path() / "a-file";
    test::write_file(file, "x");
    auto absent = dir.path() / "not-yet";
    const std::string relative = "An install location must be an absolute folder path.";
    const std::string not_folder = "An install location must be a folder.";
    struct Case {
        std::string clap;
        std::string vst3;
        const char* logged;  // nullptr: saved
        std::optional<std::string> clap_refused, vst3_refused;  // shown under each field
    };
    // The third case shows which message is logged when both fields are refused: the relative path
    // wins over the file, though the file is in the first field. A folder that does not exist yet
    // is accepted. The successful case has to stay last, since the refused ones expect default
    // settings and no file on disk.
    const Case cases[] = {
        { "relative/clap", "", relative.c_str(), relative, std::nullopt },
        { "", "relative/vst3", relative.c_str(), std::nullopt, relative },
        { file.string(), "relative", relative.c_str(), not_folder, relative },
        { file.string(), "", not_folder.c_str(), not_folder, std::nullopt },
        { absent.string(), file.string(), not_folder.c_str(), std::nullopt, not_folder },
        { absent.string(), dir.path().string(), nullptr, std::nullopt, std::nullopt },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.clap + " | " + c.vst3);
        state.log.clear();
        // The blanks and the tab must be trimmed away. Otherwise the absolute paths below would
        // count as relative, and the saved folder would not equal `absent`.
        state.settings_form.clap_folder_text = "  " + c.clap + "\t";
        state.settings_form.vst3_folder_text = c.vst3;
        state.settings.vst3.enabled = true;  // a switch the window edited
        act(actions::SaveSettings {});
        EXPECT_EQ(state.settings_form.clap_folder_refused, c.clap_refused);
        EXPECT_EQ(state.settings_form.vst3_folder_refused, c.vst3_refused);
        if (c.logged) {
            ASSERT_EQ(state.log.size(), 1u);
            EXPECT_EQ(state.log[0].message, c.logged);
            EXPECT_EQ(state.log[0].level, LogLevel::Error);
            // The edited vst3 switch must not slip through either when a folder is refused.
            EXPECT_EQ(services->settings_snapshot(), Settings {});
            EXPECT_FALSE(test::present(dir.path() / "settings.json"));
        } else {
            EXPECT_TRUE(state.log.empty());
            auto saved = services->settings_snapshot();
            EXPECT_EQ(saved.clap.dir, absent);
            EXPECT_EQ(saved.vst3.dir, dir.path());
            EXPECT_TRUE(saved.vst3.enabled);
            // Read back from disk, so the file is compared as well as the copy in memory.
            EXPECT_EQ(load_settings(dir.path()), saved);
        }
    }
    // Unchanged settings write nothing; emptied texts mean the defaults.
    std::filesystem::remove(dir.path() / "settings.json");
    act(actions::SaveSettings {});
    EXPECT_FALSE(test::present(dir.path() / "settings.json"));
    // A text of blanks is trimmed to nothing and clears the folder. That is a change, so this time
    // the file is written.
    state.settings_form.clap_folder_text = " ";
    act(actions::SaveSettings {});
    EXPECT_FALSE(services->settings_snapshot().clap.dir);
    EXPECT_TRUE(test::present(dir.path() / "settings.json"));
}

TEST_F(Actions, SaveSettingsThatCannotBeWrittenStillApply)
{
    // A folder where settings.json goes makes the write fail.
    std::filesystem::create_directories(dir.path() / "settings.json" / "x");
    state.settings_form.clap_folder_text = dir.path().string();
    act(actions::SaveSettings {});
    ASSERT_EQ(state.log.size(), 1u);
    // The system's own text follows what was being done.
    Settings wanted = services->settings_snapshot();
    // The expected cause is obtained by running into the same obstacle again, since the system's
    // wording differs between platforms.
    EXPECT_EQ(
        state.log[0].message, "Settings could not be saved: " + save_settings(dir.path(), wanted).error().message);
    EXPECT_EQ(state.log[0].level, LogLevel::Error);
    // The new folder is in force for this run although the file could not be written.
    EXPECT_EQ(services->settings_snapshot().clap.dir, dir.path());
}

}  // namespace
}  // namespace halvex
