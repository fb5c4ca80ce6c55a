/*
 * Applies task events to the UiState that the window shows, and derives from it the rows, the
 * notice and the time of the next manifest check. apply_task_event picks the handler by the
 * event's type; a handler stores what the event carries and rebuilds the rows when the manifest,
 * the records or the sign-in changed. Answers that can come late carry the generation or load
 * count they started with, and are dropped when it no longer matches. Nothing here locks, so the
 * calls must stay on the thread that owns the state.
 */
#include "app/state.hpp"

#include "catalog/version_order.hpp"
#include "platform/path_text.hpp"
#include "self_update/manager_release.hpp"

#include <algorithm>
#include <cstdio>

namespace halvex {
namespace {

using namespace std::chrono_literals;

std::string join(const std::vector<std::string>& names)
{
    std::string text;
    for (const auto& name : names) {
        if (!text.empty()) text += ", ";
        text += name;
    }
    return text;
}

// Folds only A to Z, so the result does not depend on the locale; other bytes must match exactly,
// and texts of different length are never equal.
bool equals_ignoring_ascii_case(std::string_view a, std::string_view b)
{
    return std::ranges::equal(a, b, [](char x, char y) {
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        return lower(x) == lower(y);
    });
}

// Names every host first, then repeats those without CLAP: A with it and B without give "DAWs
// found: A, B. No CLAP support in B."
std::string hosts_message(const std::vector<DetectedHost>& hosts)
{
    if (hosts.empty()) return "No DAW found.";
    std::vector<std::string> all, without_clap;
    for (const auto& host : hosts) {
        all.push_back(host.name);
        if (!host.supports_clap) without_clap.push_back(host.name);
    }
    if (without_clap.empty()) return "DAWs found: " + join(all) + ".";
    return "DAWs found: " + join(all) + ". No CLAP support in " + join(without_clap) + ".";
}

// Stands in when the release list has no row for the Manager. Its only release is the running
// version, so it can offer nothing newer and is up to date by construction.
CatalogEntry synthetic_manager_row()
{
    Release release;
    release.version = std::string(running_manager_version);
    release.display_name = "Halvex Manager";
    release.channel = "stable";
    CatalogEntry row;
    row.key = "halvex-manager";
    row.display_name = "Halvex Manager";
    // The list takes a copy; the move in the next line would leave it an empty release if the two
    // were swapped.
    row.versions = { release };
    row.offered = std::move(release);
    row.is_manager = true;
    row.offer = OfferState::UpToDate;
    return row;
}

// A load of the release list ended: the start-up, a refresh, a sign-in or a
// manifest check. Without a list to show, it failed and is retried.
void note_list_load_ended(UiState& state, MonotonicInstant at)
{
    if (!state.signed_in) return;
    // A list from an earlier load counts as well: a failed refresh that leaves it in place starts
    // no retries.
    if (state.manifest) {
        state.list_retry = {};
        return;
    }
    ++state.list_retry.failures;
    state.list_retry.failed_at = at;
}

// An error shown while signed out belongs to an earlier attempt (a cancelled
// or refused sign-in, a lost session): the list a sign-in opens does not
// carry the rest of its time. The log keeps it.
void drop_signed_out_error(UiState& state)
{
    if (state.notice && state.notice->level == LogLevel::Error) state.notice.reset();
}

bool loads_the_list(TaskKind kind)
{
    return kind == TaskKind::Startup || kind == TaskKind::Refresh || kind == TaskKind::WebsiteSignIn
        || kind == TaskKind::PasswordSignIn;
}

// A sign-in or a sign-out: answers still on their way, an expired session
// and the list's retries belong to the session before.
void start_new_session(UiState& state)
{
    // Answers stamped with the old number no longer match and are dropped when they arrive.
    ++state.generation;
    state.pending_check.reset();
    state.sign_in_expired = false;
    state.list_retry = {};
}

void apply(UiState& state, events::SignedInChanged& e, EventTime)
{
    start_new_session(state);
    // Must come before signed_in is overwritten: only the step from signed out to signed in drops
    // the error, a repeated signed-in event keeps it.
    if (e.signed_in && !state.signed_in) drop_signed_out_error(state);
    state.signed_in = e.signed_in;
    rebuild_rows(state);
    if (!e.signed_in) {
        // What belonged to the session goes, while the installed records stay. The rows were built
        // above with the manifest still there, so they are built again without it.
        state.manifest.reset();
        state.pending_confirmation.reset();
        state.versions_key.reset();
        state.found_installation.reset();
        state.settings_form.settings_open = false;
        rebuild_rows(state);
    }
}

void apply(UiState& state, events::Notice& e, EventTime now)
{
    append_log(state, e.level, std::move(e.text), now);
}

void apply(UiState& state, events::DeviceCodeShown& e, EventTime)
{
    state.sign_in_form.device_prompt = std::move(e.prompt);
}

// Empties the whole form, so the password and code do not stay in the state after they have
// served.
void apply(UiState& state, events::SignedIn&, EventTime now)
{
    start_new_session(state);
    drop_signed_out_error(state);
    state.signed_in = true;
    state.sign_in_form.device_prompt.reset();
    state.sign_in_form.identifier_text.clear();
    state.sign_in_form.password_text.clear();
    state.sign_in_form.code_text.clear();
    state.sign_in_form.sign_in_message.reset();
    state.sign_in_form.locked_until.reset();
    state.sign_in_form.code_asked = false;
    append_log(state, LogLevel::Info, "Signed in.", now);
    rebuild_rows(state);
}

void apply(UiState& state, events::SignInFailed& e, EventTime now)
{
    if (e.error.known_code() == ErrorCode::MfaRequired) state.sign_in_form.code_asked = true;
    // The code is cleared after every failure, while the identifier and password stay for the next
    // attempt.
    state.sign_in_form.code_text.clear();
    // The lock lasts five minutes on the monotonic clock, so setting the system time neither
    // shortens nor extends it.
    if (e.error.known_code() == ErrorCode::RateLimited) state.sign_in_form.locked_until = now.monotonic + 300s;
    // Shown under the form, cut to a few lines; the log keeps it whole.
    log_only(state, LogLevel::Error, e.error.message, now);
    // Moved only now, since the log line above still needed the text.
    state.sign_in_form.sign_in_message = std::move(e.error.message);
}

void apply(UiState& state, events::CatalogLoaded& e, EventTime now)
{
    // Counted before the manifest is moved into the state below.
    auto n = e.manifest.releases.size();
    std::string suffix = n > 0 ? "" : "No downloads are published for this account yet.";
    append_log(state, LogLevel::Info,
        "Manifest verified with the pinned key. " + std::to_string(n) + " file(s). " + suffix, now);
    state.manifest = std::move(e.manifest);
    state.records = std::move(e.records);
    ++state.records_reload.loads;
    rebuild_rows(state);
}

void apply(UiState& state, events::ManifestFetched& e, EventTime now)
{
    // Comes before the checks that may drop the answer, so a dropped one still ends its own check.
    // An answer of generation 4 leaves a pending check of generation 5 alone.
    if (state.pending_check == e.generation) state.pending_check.reset();
    if (e.generation != state.generation || !state.signed_in || state.busy_with(TaskKind::SignOut)) return;
    state.last_refresh = now.monotonic;
    if (!e.result) {
        state.sign_in_expired = e.result.error().known_code() == ErrorCode::Unauthorized;
        append_log(state, LogLevel::Error, std::move(e.result.error().message), now);
    } else {
        // Only a success replaces the manifest; after an error the previous list stays on show.
        state.manifest = std::move(*e.result);
        rebuild_rows(state);
    }
    note_list_load_ended(state, now.monotonic);
}

void apply(UiState& state, events::InstalledRecordsLoaded& e, EventTime)
{
    state.records = std::move(e.records);
    ++state.records_reload.loads;
    rebuild_rows(state);
}

// A file that cannot be read changes nothing here: the next operation or
// refresh reports it, and a notice at every return to the window would not
// help.
void apply(UiState& state, events::RecordsReloaded& e, EventTime)
{
    state.records_reload.running = false;
    // A reload started at count 3 is dropped if an operation's list has raised the count to 4
    // meanwhile. Equal records return too, which saves a rebuild of the rows.
    if (!e.records || e.loads != state.records_reload.loads || *e.records == state.records) return;
    state.records = std::move(*e.records);
    ++state.records_reload.loads;
    rebuild_rows(state);
}

void apply(UiState& state, events::ExistingInstallationFound& e, EventTime)
{
    if (!state.signed_in || e.generation != state.generation) return;
    state.found_installation = FoundInstallation { std::move(e.entry), std::move(e.found) };
}

void apply(UiState& state, events::HostsDetected& e, EventTime now)
{
    append_log(state, LogLevel::Info, hosts_message(e.hosts), now);
    state.hosts = std::move(e.hosts);
}

void apply(UiState& state, events::WaitingForRelease& e, EventTime)
{
    // An event without a wait takes the shown one away.
    state.task.host_wait = std::move(e.wait);
}

void apply(UiState& state, events::Progress& e, EventTime)
{
    // An undeclared size becomes none rather than 0, so it cannot be taken for the total.
    state.task.progress
        = OperationProgress { e.received, e.size_known ? std::optional<std::uint64_t>(e.size) : std::nullopt };
}

// The row shows the endless bar until the installer ends.
void apply(UiState& state, events::InstallerRunning&, EventTime)
{
    state.task.progress.reset();
}

void apply(UiState& state, events::TaskFinished& e, EventTime now)
{
    // Moves on after a failed load too; an earlier next try then comes from list_retry alone.
    if (e.kind == TaskKind::Startup || e.kind == TaskKind::Refresh) state.last_refresh = now.monotonic;
    if (loads_the_list(e.kind)) note_list_load_ended(state, now.monotonic);
    // The end of one kind must not clear the busy mark of another that runs now. The load has been
    // noted above in either case.
    if (!state.busy_with(e.kind)) return;
    state.task.busy = std::nullopt;
    state.task.progress.reset();
    if (e.kind == TaskKind::Operation) state.task.running_operation.reset();
    if (e.kind == TaskKind::WebsiteSignIn) state.sign_in_form.device_prompt.reset();
}

}  // namespace

UiState ui_state_new(std::optional<std::string> startup_error)
{
    UiState state;
    state.startup_error = std::move(startup_error);
    // Counts as a refresh, so the first regular check comes one full period after the start and
    // not at once.
    state.last_refresh = std::chrono::steady_clock::now();
    state.logo_variant = logo_variant_for(std::chrono::system_clock::now());
    return state;
}

int logo_variant_for(std::chrono::system_clock::time_point now)
{
    auto since = now.time_since_epoch();
    if (since.count() < 0) return 0;
    // Only the part within the current second counts: 500 ns past a full second gives 500 % 3 = 2.
    auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(since).count() % 1'000'000'000;
    return static_cast<int>(nanos % 3);
}

std::string utc_time_of_day(std::chrono::system_clock::time_point now)
{
    auto s = std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch()).count();
    if (s < 0) s = 0;
    char text[16];
    // 90061 s is 25 h 1 min 1 s; the hours wrap at 24, which gives "01:01:01".
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", static_cast<int>((s / 3600) % 24),
        static_cast<int>((s / 60) % 60), static_cast<int>(s % 60));
    return text;
}

EventTime event_time_now()
{
    return { std::chrono::steady_clock::now(), std::chrono::system_clock::now() };
}

void log_only(UiState& state, LogLevel level, std::string text, EventTime now)
{
    state.log.push_back(LogEntry { utc_time_of_day(now.wall), std::move(text), level });
}

void append_log(UiState& state, LogLevel level, std::string text, EventTime now)
{
    // The notice takes a copy because the text is moved into the log next. Each new one replaces
    // the last.
    if (level != LogLevel::Info) state.notice = StatusNotice { text, now.monotonic, level };
    log_only(state, level, std::move(text), now);
}

// The pointer goes into state.rows and is valid only until the rows are next rebuilt; do not keep
// it across an event.
const CatalogEntry* find_row(const UiState& state, std::string_view key)
{
    auto it = std::ranges::find_if(state.rows, [&](const CatalogEntry& row) { return row.key == key; });
    return it == state.rows.end() ? nullptr : &*it;
}

void rebuild_rows(UiState& state)
{
    // Gives the reference below something lasting to bind to when there is no manifest, so neither
    // case copies the releases.
    static const std::vector<Release> none;
    const auto& releases = state.manifest ? state.manifest->releases : none;
    state.rows = build_catalog(releases, state.records, "windows", "x86_64");
    if (state.signed_in) add_manager_row(state.rows);
}

// The running version alone decides the Manager's offer: recorded copies are cleared from its row,
// and an offered version that is equal or older counts as up to date.
void add_manager_row(std::vector<CatalogEntry>& rows)
{
    auto it = std::ranges::find_if(
        rows, [](const CatalogEntry& row) { return equals_ignoring_ascii_case(row.display_name, "halvex manager"); });
    if (it != rows.end()) {
        it->is_manager = true;
        it->main_copy.reset();
        it->side_copies.clear();
        it->offer = compare_versions(it->offered.version, running_manager_version) > 0 ? OfferState::Update
                                                                                       : OfferState::UpToDate;
    } else {
        rows.push_back(synthetic_manager_row());
    }
    // Puts the Manager first; the sort is stable so that the other rows keep the order
    // build_catalog gave them.
    std::ranges::stable_sort(
        rows, [](const CatalogEntry& a, const CatalogEntry& b) { return a.is_manager > b.is_manager; });
}

void fill_folder_texts(UiState& state)
{
    // A folder without a Unicode form shows with replacement characters.
    auto text
        = [](const FormatSettings& format) { return format.dir ? platform::path_display(*format.dir) : std::string(); };
    state.settings_form.clap_folder_text = text(state.settings.clap);
    state.settings_form.vst3_folder_text = text(state.settings.vst3);
}

std::chrono::seconds list_retry_wait(std::uint32_t failures)
{
    std::chrono::seconds wait = 15s;
    // One failure gives 15 s, two 30 s, seven 960 s; the eighth reaches 1920 s and is cut to 1800
    // s. The loop stops there, so a large count cannot overflow the wait.
    for (std::uint32_t i = 1; i < failures && wait < manifest_check_period; ++i)
        wait *= 2;
    return std::min<std::chrono::seconds>(wait, manifest_check_period);
}

MonotonicInstant manifest_check_due(const UiState& state)
{
    MonotonicInstant regular = state.last_refresh + manifest_check_period;
    if (state.manifest || state.list_retry.failures == 0) return regular;
    // With the last refresh and a first failure both at 1000 s, the check is due at 1015 s instead
    // of 2800 s.
    return std::min(regular, state.list_retry.failed_at + list_retry_wait(state.list_retry.failures));
}

void apply_task_event(UiState& state, TaskEvent event, EventTime now)
{
    // The event is this function's own copy, so the handlers take it by non-const reference and
    // may move its contents out.
    std::visit([&](auto& e) { apply(state, e, now); }, event);
}

}  // namespace halvex
