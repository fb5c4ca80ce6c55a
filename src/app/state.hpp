#pragma once
// Everything the window shows and edits, owned by the UI thread, and the
// task events through which the background tasks change it.

#include "base/error.hpp"
#include "bundle_scan/existing_installation.hpp"
#include "catalog/catalog.hpp"
#include "daw/detected_host.hpp"
#include "local_state/installed_record.hpp"
#include "local_state/settings.hpp"
#include "manifest/release.hpp"
#include "sign_in/device_code.hpp"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace halvex {

using MonotonicInstant = std::chrono::steady_clock::time_point;

enum class TaskKind : std::uint8_t {
    Startup = 0,
    WebsiteSignIn = 1,
    PasswordSignIn = 2,
    SignOut = 3,
    Refresh = 4,  // "Check for updates" and "Find existing installation"
    Operation = 5,
};

// Set by "Cancel"; shared with the worker that may be waiting on it.
using CancelFlag = std::shared_ptr<std::atomic<bool>>;

enum class OperationKind : std::uint8_t {
    Install = 0,
    Update = 1,
    Repair = 2,
    Uninstall = 3,
};

struct OperationRequest {
    CatalogEntry entry;
    Release release;
    std::optional<InstalledRecord> installed;
    bool side_by_side = false;
    OperationKind kind = OperationKind::Install;

    bool operator==(const OperationRequest&) const = default;
};

struct RunningOperation {
    std::string key;
    OperationKind kind = OperationKind::Install;

    bool operator==(const RunningOperation&) const = default;
};

struct OperationProgress {
    std::uint64_t received = 0;
    std::optional<std::uint64_t> size;

    bool operator==(const OperationProgress&) const = default;
};

struct HostWait {
    std::string name;
    std::string reason;

    bool operator==(const HostWait&) const = default;
};

enum class LogLevel : std::uint8_t {
    Info = 0,
    Success = 1,
    Error = 2,
};

struct LogEntry {
    std::string time;  // UTC "hh:mm:ss"
    std::string message;
    LogLevel level = LogLevel::Info;

    bool operator==(const LogEntry&) const = default;
};

struct StatusNotice {
    std::string text;
    MonotonicInstant shown_at;
    LogLevel level = LogLevel::Success;
};

struct FoundInstallation {
    CatalogEntry entry;
    ExistingInstallation found;
};

// The sign-in page's fields and what the last attempt left there.
struct SignInForm {
    std::string identifier_text;
    std::string password_text;
    std::string code_text;
    bool code_asked = false;
    std::optional<std::string> sign_in_message;
    std::optional<MonotonicInstant> locked_until;
    std::optional<DeviceCodePrompt> device_prompt;
};

// The settings window and its folder texts, edited apart from the saved
// settings until a save takes them.
struct SettingsForm {
    bool settings_open = false;
    std::string clap_folder_text;
    std::string vst3_folder_text;
    // Why the last save turned down a folder text, shown under its field
    // until a save takes it.
    std::optional<std::string> clap_folder_refused;
    std::optional<std::string> vst3_folder_refused;
    // Worked out when the settings load: the window draws them every frame
    // and reads no environment to do so.
    DefaultFolders default_folders;
};

// The task that runs, and what an install, update, repair or uninstall
// reports while it does.
struct RunningTask {
    std::optional<TaskKind> busy;  // none while idle
    std::optional<RunningOperation> running_operation;
    std::optional<OperationProgress> progress;
    std::optional<HostWait> host_wait;
    CancelFlag cancel_flag = std::make_shared<std::atomic<bool>>(false);
};

// The periodic manifest check comes this long after the last refresh.
inline constexpr auto manifest_check_period = std::chrono::seconds(1800);

// A release list that could not be loaded is tried again sooner than the
// periodic check would: 15 s after the first failed load, the wait doubling
// with every further one until it reaches the regular period. Counts only
// while signed in without a list; a loaded list or a sign-in change ends it.
struct ListRetry {
    std::uint32_t failures = 0;  // loads in a row that ended without a list
    MonotonicInstant failed_at;  // when the last of them ended
};

// The reload of the records when the window comes to the front: another
// window or program may have changed them meanwhile.
struct RecordsReload {
    bool running = false;
    // Grows with every list of records taken in. A reload that started at an
    // older count read the file before a list already shown, and is dropped.
    std::uint64_t loads = 0;
};

struct UiState {
    bool signed_in = false;
    std::uint64_t generation = 0;
    bool sign_in_expired = false;
    std::optional<std::string> startup_error;
    std::optional<VerifiedManifest> manifest;
    std::vector<InstalledRecord> records;
    std::vector<CatalogEntry> rows;
    std::optional<std::uint64_t> pending_check;
    MonotonicInstant last_refresh;
    std::optional<OperationRequest> pending_confirmation;
    std::optional<FoundInstallation> found_installation;
    std::optional<std::string> versions_key;
    bool keep_installed = false;
    std::vector<LogEntry> log;
    std::optional<StatusNotice> notice;
    Settings settings;
    std::vector<DetectedHost> hosts;
    int logo_variant = 0;
    SignInForm sign_in_form;
    SettingsForm settings_form;
    RunningTask task;
    ListRetry list_retry;
    RecordsReload records_reload;

    bool is_busy() const { return task.busy.has_value(); }
    bool busy_with(TaskKind kind) const { return task.busy == kind; }
};

UiState ui_state_new(std::optional<std::string> startup_error);

// The nanoseconds of the wall clock modulo 3; 0 before the epoch.
int logo_variant_for(std::chrono::system_clock::time_point now);
// "hh:mm:ss" of the UTC time of day; midnight before the epoch.
std::string utc_time_of_day(std::chrono::system_clock::time_point now);

// When a change to the state happens: the monotonic clock for the lock-out,
// the refresh timer and the notice, the wall clock for the log's time of day.
// The caller reads the clocks, so the state's rules can be run at any time.
struct EventTime {
    MonotonicInstant monotonic;
    std::chrono::system_clock::time_point wall;
};
EventTime event_time_now();

// A log line; one that is not information also becomes the latest notice.
void append_log(UiState& state, LogLevel level, std::string text, EventTime now);
// A log line and nothing else.
void log_only(UiState& state, LogLevel level, std::string text, EventTime now);
void rebuild_rows(UiState& state);
// The release row of the product `key`; none when the list has no such row.
const CatalogEntry* find_row(const UiState& state, std::string_view key);
void add_manager_row(std::vector<CatalogEntry>& rows);
void fill_folder_texts(UiState& state);
// How long the list waits before its next try after `failures` failed loads.
std::chrono::seconds list_retry_wait(std::uint32_t failures);
// When the next manifest check is due: the regular period after the last
// refresh, or sooner while a list that could not be loaded is retried.
MonotonicInstant manifest_check_due(const UiState& state);

// The events, in the order of their variant index.
namespace events {

struct SignedInChanged {
    bool signed_in = false;
};
struct Notice {
    std::string text;
    LogLevel level = LogLevel::Info;
};
struct DeviceCodeShown {
    DeviceCodePrompt prompt;
};
struct SignedIn { };
struct SignInFailed {
    AppError error;
};
struct CatalogLoaded {
    VerifiedManifest manifest;
    std::vector<InstalledRecord> records;
};
struct ManifestFetched {
    Result<VerifiedManifest> result;
    std::uint64_t generation = 0;
};
struct InstalledRecordsLoaded {
    std::vector<InstalledRecord> records;
};
struct ExistingInstallationFound {
    CatalogEntry entry;
    ExistingInstallation found;
    std::uint64_t generation = 0;
};
struct HostsDetected {
    std::vector<DetectedHost> hosts;
};
struct WaitingForRelease {
    std::optional<HostWait> wait;
};
struct Progress {
    bool size_known = false;
    std::uint64_t size = 0;
    std::uint64_t received = 0;
};
struct TaskFinished {
    TaskKind kind = TaskKind::Startup;
};
// installed.json read again when the window came to the front; `loads` is
// the count of lists taken in when the reload started.
struct RecordsReloaded {
    Result<std::vector<InstalledRecord>> records;
    std::uint64_t loads = 0;
};
// The Manager's installer has its verified file and runs: the operation goes
// on without a count of bytes.
struct InstallerRunning { };

}  // namespace events

using TaskEvent = std::variant<events::SignedInChanged, events::Notice, events::DeviceCodeShown, events::SignedIn,
    events::SignInFailed, events::CatalogLoaded, events::ManifestFetched, events::InstalledRecordsLoaded,
    events::ExistingInstallationFound, events::HostsDetected, events::WaitingForRelease, events::Progress,
    events::TaskFinished, events::RecordsReloaded, events::InstallerRunning>;

void apply_task_event(UiState& state, TaskEvent event, EventTime now);

}  // namespace halvex
