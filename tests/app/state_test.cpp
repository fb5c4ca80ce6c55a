/*
 * Feeds events to a plain UiState through apply_task_event and checks the fields, log lines and
 * rows that result, without a window, a thread or a running task. Most tests set the fields an
 * event should touch, apply it with an EventTime, and compare what changed with what stayed. The
 * sign-in generation ties them together: signing in or out moves it, and a result that carries an
 * older one is not taken over. The busy mark matters in the same way, since a finished task or a
 * fetched list is treated differently according to what is running. The remaining tests call the
 * helpers for times, retry waits, the Manager's row and folder texts directly.
 */
#include "app/state.hpp"

#include <gtest/gtest.h>
#include <limits>

namespace halvex {
namespace {

using namespace std::chrono_literals;

// Builds a release whose id and file name follow from name and version: "Synth" and "1.0.0" give
// the id "Synth-1.0.0" and the file "Synth-1.0.0.zip".
Release release(std::string name, std::string version, std::string card = {})
{
    Release r;
    r.id = name + "-" + version;
    r.name = name + "-" + version + ".zip";
    r.display_name = name;
    // The move has to come after the id and the name, which still read the version.
    r.version = std::move(version);
    r.platform = "windows";
    r.arch = "x86_64";
    r.channel = "stable";
    r.card_id = std::move(card);
    r.url = "https://example.test/" + r.name;
    r.sha256 = std::string(64, 'a');
    return r;
}

// Signs in through the event rather than by setting the flag, so what goes with a sign-in is set
// as well. This event writes no log line, unlike SignedIn, so tests can count the log from zero.
UiState signed_in_state()
{
    auto state = ui_state_new(std::nullopt);
    apply_task_event(state, events::SignedInChanged { true }, event_time_now());
    return state;
}

TEST(UiState, InitialValues)
{
    auto state = ui_state_new("Launch failed.");
    EXPECT_FALSE(state.signed_in);
    EXPECT_EQ(state.generation, 0u);
    EXPECT_EQ(state.task.busy, std::nullopt);
    EXPECT_EQ(state.startup_error, "Launch failed.");
    EXPECT_TRUE(state.settings.clap.enabled);
    EXPECT_FALSE(state.settings.vst3.enabled);
    EXPECT_TRUE(state.settings.vst3_auto);
    EXPECT_FALSE(state.task.cancel_flag->load());
    // Only the range is checked here; the next test pins the mapping with fixed times.
    EXPECT_GE(state.logo_variant, 0);
    EXPECT_LE(state.logo_variant, 2);
}

TEST(UiState, LogoVariantAndTimeOfDay)
{
    using std::chrono::system_clock;
    auto at = [](std::int64_t ns) { return system_clock::time_point(std::chrono::nanoseconds(ns)); };
    // The whole count, 1'000'000'004, would leave 2 when divided by three, while the 4 ns past the
    // second leave 1. This case therefore tells the sub-second part from the full time.
    EXPECT_EQ(logo_variant_for(at(1'000'000'004)), 1);  // 4 ns past a second
    EXPECT_EQ(logo_variant_for(at(999'999'999)), 0);
    // A time before the epoch gives variant 0 and no negative number.
    EXPECT_EQ(logo_variant_for(at(-5)), 0);
    EXPECT_EQ(utc_time_of_day(at(0)), "00:00:00");
    // The three whole days drop out and leave 13 h, 4 min and 9 s.
    EXPECT_EQ(utc_time_of_day(at((86400LL * 3 + 13 * 3600 + 4 * 60 + 9) * 1'000'000'000)), "13:04:09");
    // Three seconds before the epoch reads as midnight, not as 23:59:57.
    EXPECT_EQ(utc_time_of_day(at(-3'000'000'000)), "00:00:00");
}

TEST(UiState, AppendLogSetsTheNoticeOnlyAboveInformation)
{
    auto state = ui_state_new(std::nullopt);
    append_log(state, LogLevel::Info, "quiet", event_time_now());
    EXPECT_FALSE(state.notice);
    append_log(state, LogLevel::Error, "loud", event_time_now());
    // The later quiet line goes to the log but must not replace or clear the notice of the error
    // before it.
    append_log(state, LogLevel::Info, "quiet again", event_time_now());
    ASSERT_TRUE(state.notice);
    EXPECT_EQ(state.notice->text, "loud");
    EXPECT_EQ(state.notice->level, LogLevel::Error);
    ASSERT_EQ(state.log.size(), 3u);
    EXPECT_EQ(state.log[1].message, "loud");
    // Eight characters is the length of "HH:MM:SS".
    EXPECT_EQ(state.log[1].time.size(), 8u);
}

TEST(TaskEvents, SigningOutClearsWhatBelongsToTheSignIn)
{
    auto state = signed_in_state();
    // Everything that should be cleared is first given a value other than its initial one, or the
    // checks below would pass without any clearing.
    state.manifest = VerifiedManifest { { release("Synth", "1.0.0") }, false };
    state.pending_confirmation = OperationRequest {};
    state.versions_key = "synth";
    state.settings_form.settings_open = true;
    state.pending_check = state.generation;
    state.sign_in_expired = true;
    // The typed identifier and the installed records do not belong to the session, so they are
    // expected to outlast it.
    state.sign_in_form.identifier_text = "kept";
    state.records = { InstalledRecord { "synth", "Synth", "1.0.0" } };
    // Rows are derived from the records and the manifest. Building them now means the state starts
    // with rows from the signed-in time, which the event then has to bring up to date.
    rebuild_rows(state);
    auto generation = state.generation;
    apply_task_event(state, events::SignedInChanged { false }, event_time_now());
    // The new generation is what makes results still under way for the old sign-in recognisable as
    // stale.
    EXPECT_EQ(state.generation, generation + 1);
    EXPECT_FALSE(state.signed_in);
    EXPECT_FALSE(state.manifest);
    EXPECT_FALSE(state.pending_confirmation);
    EXPECT_FALSE(state.versions_key);
    EXPECT_FALSE(state.settings_form.settings_open);
    EXPECT_FALSE(state.pending_check);
    EXPECT_FALSE(state.sign_in_expired);
    EXPECT_EQ(state.sign_in_form.identifier_text, "kept");
    EXPECT_EQ(state.records.size(), 1u);
    // The record's row stays; the Manager's row only shows while signed in.
    ASSERT_EQ(state.rows.size(), 1u);
    EXPECT_FALSE(state.rows[0].is_manager);
}

TEST(TaskEvents, SignedInResetsTheFormAndLogs)
{
    auto state = ui_state_new(std::nullopt);
    state.sign_in_form.identifier_text = "me";
    state.sign_in_form.password_text = "pw";
    state.sign_in_form.code_text = "123";
    state.sign_in_form.code_asked = true;
    state.sign_in_form.sign_in_message = "old";
    // A lock-out that is still running is dropped as well, since the sign-in succeeded.
    state.sign_in_form.locked_until = std::chrono::steady_clock::now() + 10s;
    state.sign_in_form.device_prompt = DeviceCodePrompt {};
    apply_task_event(state, events::SignedIn {}, event_time_now());
    EXPECT_TRUE(state.signed_in);
    EXPECT_EQ(state.generation, 1u);
    EXPECT_TRUE(state.sign_in_form.identifier_text.empty() && state.sign_in_form.password_text.empty()
        && state.sign_in_form.code_text.empty());
    EXPECT_FALSE(state.sign_in_form.code_asked || state.sign_in_form.sign_in_message || state.sign_in_form.locked_until
        || state.sign_in_form.device_prompt);
    ASSERT_EQ(state.log.size(), 1u);
    EXPECT_EQ(state.log[0].message, "Signed in.");
    // Without a manifest or records the Manager's row is the only one, so the rows were rebuilt by
    // the event itself.
    ASSERT_EQ(state.rows.size(), 1u);
    EXPECT_TRUE(state.rows[0].is_manager);
}

TEST(TaskEvents, SignInFailures)
{
    auto state = ui_state_new(std::nullopt);
    // The code typed so far is wiped when the website asks for one, so the field that appears
    // starts empty.
    state.sign_in_form.code_text = "typed";
    apply_task_event(
        state, events::SignInFailed { AppError::sign_in("mfa_required", "Enter the code.") }, event_time_now());
    EXPECT_TRUE(state.sign_in_form.code_asked);
    EXPECT_TRUE(state.sign_in_form.code_text.empty());
    EXPECT_EQ(state.sign_in_form.sign_in_message, "Enter the code.");
    EXPECT_FALSE(state.sign_in_form.locked_until);

    // The event takes its time somewhere between this reading and the one below, so the lock-out
    // must lie between the two readings plus 300 s.
    auto before = std::chrono::steady_clock::now();
    apply_task_event(state, events::SignInFailed { AppError::sign_in("rate_limited", "Slow down.") }, event_time_now());
    // This second failure is not "mfa_required", yet it must not hide the code field again.
    EXPECT_TRUE(state.sign_in_form.code_asked);  // stays shown
    ASSERT_TRUE(state.sign_in_form.locked_until);
    EXPECT_GE(*state.sign_in_form.locked_until, before + 300s);
    EXPECT_LE(*state.sign_in_form.locked_until, std::chrono::steady_clock::now() + 300s);
    // The form shows a few lines of the website's words; the log keeps them
    // whole, and no notice repeats them.
    ASSERT_EQ(state.log.size(), 2u);
    EXPECT_EQ(state.log[0].message, "Enter the code.");
    EXPECT_EQ(state.log[1].message, "Slow down.");
    EXPECT_EQ(state.log[1].level, LogLevel::Error);
    EXPECT_FALSE(state.notice);
}

// The error of an earlier attempt ("Sign-in was cancelled.", a lost session)
// does not follow the person onto the list that a later sign-in opens; what
// the sign-in itself then reports still shows.
TEST(TaskEvents, ASuccessfulSignInDropsTheErrorNoticeOfAnEarlierAttempt)
{
    struct Case {
        const char* name;
        TaskEvent signed_in;
    };
    // Both ways of becoming signed in are run, because they are separate events and each has to
    // drop the old notice.
    for (const Case& c : { Case { "password or website", events::SignedIn {} },
             Case { "saved sign-in at start", events::SignedInChanged { true } } }) {
        SCOPED_TRACE(c.name);
        auto state = ui_state_new(std::nullopt);
        apply_task_event(state, events::Notice { "Sign-in was cancelled.", LogLevel::Error }, event_time_now());
        ASSERT_TRUE(state.notice);
        apply_task_event(state, c.signed_in, event_time_now());
        EXPECT_FALSE(state.notice);
        ASSERT_FALSE(state.log.empty());
        // Index 0 is used because SignedIn adds its own line after this one.
        EXPECT_EQ(state.log[0].message, "Sign-in was cancelled.") << "the log keeps it";

        apply_task_event(state, events::Notice { "Website unreachable.", LogLevel::Error }, event_time_now());
        ASSERT_TRUE(state.notice);
        EXPECT_EQ(state.notice->text, "Website unreachable.");
    }

    // Signing out, or a refresh refused as "unauthorized", keeps the notice
    // that says why.
    auto state = signed_in_state();
    apply_task_event(state, events::Notice { "Sign in again.", LogLevel::Error }, event_time_now());
    apply_task_event(state, events::SignedInChanged { false }, event_time_now());
    ASSERT_TRUE(state.notice);
    EXPECT_EQ(state.notice->text, "Sign in again.");
    // A success notice is no stale error.
    apply_task_event(state, events::Notice { "Uninstalled Synth 1.0.0.", LogLevel::Success }, event_time_now());
    // The state was signed out just above, so this is a real new sign-in with a success notice
    // standing.
    apply_task_event(state, events::SignedIn {}, event_time_now());
    ASSERT_TRUE(state.notice);
    EXPECT_EQ(state.notice->level, LogLevel::Success);
}

TEST(TaskEvents, CatalogLoadedLogLines)
{
    struct Case {
        std::size_t releases;
        const char* line;
    };
    // With no releases a sentence about the account is added. With some, the line ends in a space
    // after "file(s).", which is part of the text compared.
    for (auto c : { Case { 0,
                        "Manifest verified with the pinned key. 0 file(s). No downloads are published for this "
                        "account yet." },
             Case { 3, "Manifest verified with the pinned key. 3 file(s). " } }) {
        auto state = signed_in_state();
        VerifiedManifest manifest;
        // Each release gets a name of its own (P0, P1, P2), so that each makes its own row: three
        // releases give four rows with the Manager's.
        for (std::size_t i = 0; i < c.releases; ++i)
            manifest.releases.push_back(release("P" + std::to_string(i), "1.0." + std::to_string(i)));
        apply_task_event(state, events::CatalogLoaded { manifest, {} }, event_time_now());
        ASSERT_FALSE(state.log.empty());
        EXPECT_EQ(state.log.back().message, c.line);
        EXPECT_EQ(state.rows.size(), c.releases + 1);  // and the Manager's row
    }
}

TEST(TaskEvents, ManifestFetchedGenerationAndBusyRules)
{
    // Wraps either a manifest or an error, together with the generation the check was started
    // under.
    auto fetched = [](Result<VerifiedManifest> result, std::uint64_t generation) {
        return events::ManifestFetched { std::move(result), generation };
    };
    VerifiedManifest one { { release("Synth", "2.0.0") }, false };

    // A stale generation changes nothing.
    auto state = signed_in_state();
    // Set an hour back, so that a refresh time moved by an event is clearly later and one left
    // alone is exactly equal.
    auto refresh = state.last_refresh - 1h;
    state.last_refresh = refresh;
    // The pending mark carries the generation of the check under way. The stale result has the
    // same number and so ends the mark, while its manifest and its time are ignored.
    state.pending_check = state.generation - 1;
    apply_task_event(state, fetched(one, state.generation - 1), event_time_now());
    EXPECT_FALSE(state.pending_check);
    EXPECT_FALSE(state.manifest);
    EXPECT_EQ(state.last_refresh, refresh);

    // While signing out: only the pending check clears.
    state.pending_check = state.generation;
    // The generation is the current one here, so the running sign-out is the only reason to refuse
    // the manifest.
    state.task.busy = TaskKind::SignOut;
    apply_task_event(state, fetched(one, state.generation), event_time_now());
    EXPECT_FALSE(state.pending_check);
    EXPECT_FALSE(state.manifest);
    EXPECT_EQ(state.last_refresh, refresh);
    // The mark is taken off by hand, as no TaskFinished event is applied here, so the next result
    // meets an idle state.
    state.task.busy = std::nullopt;

    // Current: the manifest replaces the old one, nothing logged.
    apply_task_event(state, fetched(one, state.generation), event_time_now());
    EXPECT_TRUE(state.manifest);
    EXPECT_GT(state.last_refresh, refresh);
    EXPECT_TRUE(state.log.empty());

    // Errors: "unauthorized" marks the sign-in expired, others reset it.
    apply_task_event(state, fetched(std::unexpected(AppError::catalog("unauthorized", "Expired.")), state.generation),
        event_time_now());
    EXPECT_TRUE(state.sign_in_expired);
    // An expired sign-in does not take away the list already held.
    EXPECT_TRUE(state.manifest);
    apply_task_event(
        state, fetched(std::unexpected(AppError::connection("Offline.")), state.generation), event_time_now());
    // A connection error says nothing about the session, so the mark from the "unauthorized"
    // answer goes.
    EXPECT_FALSE(state.sign_in_expired);
    ASSERT_TRUE(state.notice);
    EXPECT_EQ(state.notice->text, "Offline.");
    EXPECT_EQ(state.log.back().level, LogLevel::Error);
}

TEST(ListRetry, WaitsDoubleFromFifteenSecondsToTheRegularPeriod)
{
    // The wait is 15 s doubled for each failure after the first, up to 1800 s. The seventh gives
    // 15 * 64 = 960; the eighth would give 1920 and is cut to 1800.
    const std::pair<std::uint32_t, std::chrono::seconds> cases[] = {
        { 1, 15s },
        { 2, 30s },
        { 3, 60s },
        { 7, 960s },
        { 8, 1800s },
        { 40, 1800s },
        { std::numeric_limits<std::uint32_t>::max(), 1800s },
    };
    for (auto [failures, wait] : cases)
        EXPECT_EQ(list_retry_wait(failures), wait) << failures;
}

// Each load of the list that ends without one moves the next try further
// out; a loaded list, or a sign-in change, goes back to the regular period.
TEST(ListRetry, FailedLoadsBringTheNextCheckForward)
{
    // Both clocks start from a chosen instant and move together through at(), so the due times
    // below can be compared exactly.
    const EventTime start { MonotonicInstant {} + 1000h, std::chrono::system_clock::now() };
    auto at = [&](std::chrono::seconds s) { return EventTime { start.monotonic + s, start.wall + s }; };
    auto failed = [](std::uint64_t generation) {
        return events::ManifestFetched { std::unexpected(AppError::connection("Offline.")), generation };
    };
    auto state = signed_in_state();
    // Signing in used the real clock, so the refresh time is set to the test's own start before
    // anything is measured from it.
    state.last_refresh = start.monotonic;
    EXPECT_EQ(manifest_check_due(state), start.monotonic + 1800s) << "the start-up has not ended yet";

    // The start-up ended without a manifest, which counts as the first failure: 2 s plus 15 s is
    // 17 s.
    apply_task_event(state, events::TaskFinished { TaskKind::Startup }, at(2s));
    EXPECT_FALSE(state.manifest);
    EXPECT_EQ(manifest_check_due(state), start.monotonic + 17s);
    // Second failure in a row: 20 s plus 30 s is 50 s.
    apply_task_event(state, failed(state.generation), at(20s));
    EXPECT_EQ(manifest_check_due(state), start.monotonic + 50s);
    apply_task_event(state, failed(state.generation - 1), at(55s));
    EXPECT_EQ(manifest_check_due(state), start.monotonic + 50s) << "a stale check counts for nothing";
    // The busy mark has to name the task that finishes. The third failure, at 60 s, then waits 60
    // s and is due at 120 s.
    state.task.busy = TaskKind::Refresh;
    apply_task_event(state, events::TaskFinished { TaskKind::Refresh }, at(60s));
    EXPECT_EQ(manifest_check_due(state), start.monotonic + 120s) << "a failed refresh counts too";

    // A loaded list ends the run of failures, and the regular 1800 s count from its arrival.
    apply_task_event(state,
        events::ManifestFetched { VerifiedManifest { { release("Synth", "1.0.0") }, false }, state.generation },
        at(130s));
    EXPECT_EQ(manifest_check_due(state), start.monotonic + 130s + 1800s);
    // With a list in hand a failure does not shorten the wait. The period only starts anew from
    // the failed check, here at 200 s.
    apply_task_event(state, failed(state.generation), at(200s));
    EXPECT_EQ(manifest_check_due(state), start.monotonic + 200s + 1800s) << "the list held is shown meanwhile";

    // Signed out and in again: the next failure waits 15 s again.
    apply_task_event(state, events::SignedInChanged { false }, at(300s));
    apply_task_event(state, events::TaskFinished { TaskKind::Startup }, at(301s));
    apply_task_event(state, events::SignedIn {}, at(400s));
    state.task.busy = TaskKind::PasswordSignIn;
    apply_task_event(state, events::TaskFinished { TaskKind::PasswordSignIn }, at(410s));
    // 410 s plus 15 s. Had one earlier failure still counted, the wait would be 30 s and the check
    // due at 440 s.
    EXPECT_EQ(manifest_check_due(state), start.monotonic + 425s);
}

TEST(TaskEvents, ExistingInstallationOnlyForTheCurrentSignIn)
{
    auto state = signed_in_state();
    CatalogEntry entry;
    entry.key = "synth";
    // A search begun under an earlier sign-in may report late; its find must not be offered to the
    // current one.
    apply_task_event(state, events::ExistingInstallationFound { entry, {}, state.generation - 1 }, event_time_now());
    EXPECT_FALSE(state.found_installation);
    apply_task_event(state, events::ExistingInstallationFound { entry, {}, state.generation }, event_time_now());
    ASSERT_TRUE(state.found_installation);
    EXPECT_EQ(state.found_installation->entry.key, "synth");

    // The generation matches in this case, so being signed out is enough by itself to drop the
    // find.
    auto signed_out = ui_state_new(std::nullopt);
    apply_task_event(
        signed_out, events::ExistingInstallationFound { entry, {}, signed_out.generation }, event_time_now());
    EXPECT_FALSE(signed_out.found_installation);
}

TEST(TaskEvents, HostsDetectedLogLines)
{
    // The second value of each host tells whether it supports CLAP. Hosts without it are still
    // listed as found, and are named again in the last sentence, which is left out when there are
    // none.
    struct Case {
        std::vector<DetectedHost> hosts;
        const char* line;
    };
    const Case cases[] = {
        { {}, "No DAW found." },
        { { { "A", true }, { "B", true } }, "DAWs found: A, B." },
        { { { "A", true }, { "B", false } }, "DAWs found: A, B. No CLAP support in B." },
        { { { "A", false }, { "B", true }, { "C", false } }, "DAWs found: A, B, C. No CLAP support in A, C." },
    };
    for (const auto& c : cases) {
        auto state = ui_state_new(std::nullopt);
        // An earlier host is put in place to show that the new list replaces the old one, even
        // when the new one is empty.
        state.hosts = { { "old", true } };
        apply_task_event(state, events::HostsDetected { c.hosts }, event_time_now());
        EXPECT_EQ(state.log.back().message, c.line);
        EXPECT_EQ(state.hosts, c.hosts);
    }
}

// The events are applied at the time they are given, far from the clocks'
// own: the lock-out, the refresh timer, the notice and the log's time of day
// all follow it.
TEST(TaskEvents, TheTimeComesWithTheEvent)
{
    // The wall time is counted from the epoch, so its time of day is known exactly: 13:07:42.
    const EventTime at { MonotonicInstant {} + 1000h, std::chrono::system_clock::time_point {} + 13h + 7min + 42s };
    auto state = signed_in_state();
    apply_task_event(state, events::SignInFailed { AppError::sign_in("rate_limited", "Slow down.") }, at);
    // Since the time is given, the lock-out can be compared exactly, without the bounds needed
    // when the real clock is used.
    EXPECT_EQ(state.sign_in_form.locked_until, at.monotonic + 300s);
    ASSERT_EQ(state.log.size(), 1u);
    EXPECT_EQ(state.log[0].time, "13:07:42");

    apply_task_event(
        state, events::ManifestFetched { std::unexpected(AppError::catalog("Gone.")), state.generation }, at);
    // A check that failed moves the refresh time as well, so the next one is counted from this
    // attempt.
    EXPECT_EQ(state.last_refresh, at.monotonic);
    ASSERT_TRUE(state.notice);
    EXPECT_EQ(state.notice->shown_at, at.monotonic);

    // A later event moves the refresh timer to its own time, not the clock's.
    const EventTime later { at.monotonic + 90s, at.wall + 90s };
    state.task.busy = TaskKind::Refresh;
    apply_task_event(state, events::TaskFinished { TaskKind::Refresh }, later);
    EXPECT_EQ(state.last_refresh, later.monotonic);
    apply_task_event(state, events::Notice { "Done.", LogLevel::Success }, later);
    // 13:07:42 plus 90 s.
    EXPECT_EQ(state.log.back().time, "13:09:12");
    EXPECT_EQ(state.notice->shown_at, later.monotonic);
}

TEST(TaskEvents, ProgressWaitAndTaskFinished)
{
    auto state = ui_state_new(std::nullopt);
    // The first value tells whether the size is known. As it is false, the 99 is ignored and the
    // progress holds 10 bytes received with no total.
    apply_task_event(state, events::Progress { false, 99, 10 }, event_time_now());
    EXPECT_EQ(state.task.progress, (OperationProgress { 10, std::nullopt }));
    apply_task_event(state, events::Progress { true, 99, 20 }, event_time_now());
    EXPECT_EQ(state.task.progress, (OperationProgress { 20, 99 }));
    apply_task_event(state, events::WaitingForRelease { HostWait { "Synth", "open" } }, event_time_now());
    EXPECT_EQ(state.task.host_wait, (HostWait { "Synth", "open" }));
    // An empty wait is how a task says that it no longer waits for a host.
    apply_task_event(state, events::WaitingForRelease { std::nullopt }, event_time_now());
    EXPECT_FALSE(state.task.host_wait);

    // A finished start-up while a refresh runs only moves the period.
    state.task.busy = TaskKind::Refresh;
    auto refresh = state.last_refresh - 1h;
    state.last_refresh = refresh;
    apply_task_event(state, events::TaskFinished { TaskKind::Startup }, event_time_now());
    EXPECT_EQ(state.task.busy, TaskKind::Refresh);
    // The progress belongs to the task still running, so the end of another kind of task must
    // leave it alone.
    EXPECT_TRUE(state.task.progress);
    EXPECT_GT(state.last_refresh, refresh);

    // Now the finished kind matches the busy mark, so the mark, the progress and the running
    // operation go together.
    state.task.busy = TaskKind::Operation;
    state.task.running_operation = RunningOperation { "synth", OperationKind::Install };
    apply_task_event(state, events::TaskFinished { TaskKind::Operation }, event_time_now());
    EXPECT_EQ(state.task.busy, std::nullopt);
    EXPECT_FALSE(state.task.progress || state.task.running_operation);

    state.task.busy = TaskKind::WebsiteSignIn;
    // The prompt is of use only while the website sign-in runs, so the end of that task takes it
    // away whether or not a sign-in came of it.
    state.sign_in_form.device_prompt = DeviceCodePrompt {};
    apply_task_event(state, events::TaskFinished { TaskKind::WebsiteSignIn }, event_time_now());
    EXPECT_EQ(state.task.busy, std::nullopt);
    EXPECT_FALSE(state.sign_in_form.device_prompt);
}

// A reload that read installed.json before a list another task sent since
// would show the older file: it is dropped.
TEST(TaskEvents, ReloadedRecordsOnlyWhenNoNewerListCameMeanwhile)
{
    auto state = signed_in_state();
    apply_task_event(
        state, events::CatalogLoaded { { { release("Synth", "2.0.0", "synth") }, false }, {} }, event_time_now());
    // The old and new copies share the key "synth" with the release, so the catalog and the record
    // meet in one row.
    InstalledRecord old_copy { "synth", "Synth", "1.0.0" }, new_copy { "synth", "Synth", "2.0.0" };
    // Plays a reload from start to end. `loads` is the count of lists seen when the reload began,
    // and the running mark must clear whatever becomes of the result.
    auto reloaded = [&](Result<std::vector<InstalledRecord>> records, std::uint64_t loads) {
        state.records_reload.running = true;
        apply_task_event(state, events::RecordsReloaded { std::move(records), loads }, event_time_now());
        EXPECT_FALSE(state.records_reload.running);
    };

    // The count is taken before the other task's list arrives, as a reload that started earlier
    // would have done. That list raises the count, so the older result no longer matches.
    auto started = state.records_reload.loads;
    apply_task_event(state, events::InstalledRecordsLoaded { { new_copy } }, event_time_now());
    reloaded(std::vector { old_copy }, started);
    EXPECT_EQ(state.records, std::vector { new_copy });

    // With the current count even an empty list is taken over. The row stays because the catalog
    // still offers the release, but it no longer has an installed copy.
    reloaded(std::vector<InstalledRecord> {}, state.records_reload.loads);
    EXPECT_TRUE(state.records.empty());
    ASSERT_NE(find_row(state, "synth"), nullptr);
    EXPECT_FALSE(find_row(state, "synth")->main_copy);

    // A file that cannot be read leaves the list and says nothing.
    auto log = state.log;
    reloaded(
        std::unexpected(AppError::local("Installation records could not be read: bad")), state.records_reload.loads);
    EXPECT_TRUE(state.records.empty());
    EXPECT_EQ(state.log, log);
}

TEST(ManagerRow, MarksTheFirstMatchIgnoringCaseOrAppendsOne)
{
    auto entry = [](std::string name, std::string version) {
        CatalogEntry e;
        e.key = name;
        e.display_name = name;
        e.offered = release(name, version);
        // Each entry is given an installed copy, so that its removal from the Manager's row can be
        // seen.
        e.main_copy = InstalledRecord { name, name, "1.0.0" };
        return e;
    };
    // The match stands in second place and in capitals, to show both that case is ignored and that
    // the row moves to the front while the others keep their order.
    std::vector<CatalogEntry> rows { entry("Alpha", "1.0.0"), entry("HALVEX MANAGER", "1.0.6"),
        entry("Beta", "1.0.0") };
    add_manager_row(rows);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].display_name, "HALVEX MANAGER");
    EXPECT_TRUE(rows[0].is_manager);
    EXPECT_FALSE(rows[0].main_copy);
    EXPECT_EQ(rows[0].offer, OfferState::Update);
    EXPECT_EQ(rows[1].display_name, "Alpha");
    EXPECT_EQ(rows[2].display_name, "Beta");

    // The Manager's own version is 1.0.5 here. The same version, the same with build metadata and
    // an older one all count as up to date, so none is offered as an update.
    for (const char* version : { "1.0.5", "1.0.5+2", "1.0.4" }) {
        std::vector<CatalogEntry> same { entry("Halvex Manager", version) };
        add_manager_row(same);
        EXPECT_EQ(same[0].offer, OfferState::UpToDate) << version;
    }

    // The whole name has to match: "Halvex Manager 2" stays an ordinary row, and a new row for the
    // Manager is placed before both.
    std::vector<CatalogEntry> near { entry("Alpha", "1.0.0"), entry("Halvex Manager 2", "9.0.0") };
    add_manager_row(near);
    ASSERT_EQ(near.size(), 3u);
    EXPECT_EQ(near[0].key, "halvex-manager");
    EXPECT_EQ(near[0].offered.version, "1.0.5");
    EXPECT_EQ(near[0].offered.channel, "stable");
    // The added row has no address and no size, since no release in the catalog stands behind it.
    EXPECT_TRUE(near[0].offered.url.empty());
    EXPECT_FALSE(near[0].offered.size);
    EXPECT_EQ(near[0].offer, OfferState::UpToDate);
    EXPECT_FALSE(near[2].is_manager);
}

TEST(UiState, FolderTexts)
{
    auto state = ui_state_new(std::nullopt);
    // Only the CLAP folder is set. The VST3 folder is left unset and must give an empty text.
    state.settings.clap.dir = std::filesystem::path("/plug/clap");
    fill_folder_texts(state);
    EXPECT_EQ(state.settings_form.clap_folder_text, std::filesystem::path("/plug/clap").string());
    EXPECT_TRUE(state.settings_form.vst3_folder_text.empty());
}

}  // namespace
}  // namespace halvex
