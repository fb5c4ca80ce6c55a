/*
 * Turns each queued action into changes of the UI state and, for longer work, into a spawned task.
 * apply_action drops what the busy rule forbids, then visits the variant with an Applier. Installs
 * and repairs go straight to start_operation, while uninstalls wait in pending_confirmation until
 * ConfirmOperation passes them on. User tasks mark state.task.busy before they are spawned; the
 * manifest check and the records reload keep marks of their own instead.
 */
#include "app/actions.hpp"

#include "platform/fs.hpp"
#include "platform/path_text.hpp"
#include "services/services.hpp"
#include "website/service_config.hpp"

#include <algorithm>

namespace halvex {
namespace {

// Needs one overload per alternative of AppAction, or std::visit does not compile. It borrows the
// runner and the state, so it must not outlive the apply_action call that makes it.
struct Applier {
    TaskRunner& runner;
    UiState& state;

    void set_busy(TaskKind kind) { state.task.busy = kind; }

    // An uninstall is only parked here, and a later one replaces it.
    void request(OperationRequest request)
    {
        if (request.kind == OperationKind::Uninstall)
            state.pending_confirmation = std::move(request);
        else
            start_operation(runner, state, std::move(request));
    }

    void operator()(actions::SignInWithBrowser&)
    {
        set_busy(TaskKind::WebsiteSignIn);
        // The task gets the same flag that CancelSignIn and CancelHostWait set, which is how a
        // cancel reaches it.
        spawn_website_sign_in(runner, state.task.cancel_flag);
    }
    void operator()(actions::CancelSignIn&) { state.task.cancel_flag->store(true); }
    void operator()(actions::CancelHostWait&) { state.task.cancel_flag->store(true); }
    void operator()(actions::SignInWithPassword&);
    void operator()(actions::SignOut&)
    {
        set_busy(TaskKind::SignOut);
        spawn_sign_out(runner);
    }
    void operator()(actions::CheckForUpdates&)
    {
        set_busy(TaskKind::Refresh);
        spawn_refresh(runner);
    }
    void operator()(actions::CheckManifest&)
    {
        if (!state.signed_in || state.pending_check) return;
        // Sets no busy mark, so other actions still apply during the check; pending_check alone
        // keeps a second one from starting.
        state.pending_check = state.generation;
        spawn_manifest_check(runner, state.generation);
    }
    void operator()(actions::RequestOperation& a)
    {
        if (auto* row = find_row(state, a.key)) request(operation_request_for_row(a.kind, *row));
    }
    void operator()(actions::RequestVersionOperation& a);
    void operator()(actions::ShowVersions& a)
    {
        state.versions_key = std::move(a.key);
        state.keep_installed = false;
    }
    void operator()(actions::FindExistingInstallation& a)
    {
        auto* row = find_row(state, a.key);
        if (!row) return;
        // The task gets its own copy of the row, not the pointer into the state.
        CatalogEntry copy = *row;
        set_busy(TaskKind::Refresh);
        spawn_find_existing_installation(runner, std::move(copy), state.generation);
    }
    void operator()(actions::ManageInstallation&)
    {
        // The exchange empties the state even when no bundles were found, so one find is acted on
        // at most once.
        auto found = std::exchange(state.found_installation, std::nullopt);
        if (found && !found->found.bundles.empty())
            start_operation(runner, state, existing_installation_request(std::move(*found)));
    }
    void operator()(actions::CloseVersions&) { state.versions_key.reset(); }
    void operator()(actions::ConfirmOperation&)
    {
        auto pending = std::exchange(state.pending_confirmation, std::nullopt);
        if (pending) start_operation(runner, state, std::move(*pending));
    }
    void operator()(actions::DismissDialogs&)
    {
        state.pending_confirmation.reset();
        state.found_installation.reset();
    }
    void operator()(actions::OpenSettings&) { state.settings_form.settings_open = true; }
    void operator()(actions::CloseSettings&) { state.settings_form.settings_open = false; }
    void operator()(actions::SaveSettings&);
    void operator()(actions::ClearLog&) { state.log.clear(); }
    void operator()(actions::ReportError& e)
    {
        append_log(state, LogLevel::Error, std::move(e.message), event_time_now());
    }
    // One at a time, and not while a user task runs: that task reloads the
    // records itself when it ends.
    void operator()(actions::ReloadRecords&)
    {
        // The user-task half of the rule is kept by applies_while_busy, which leaves ReloadRecords
        // out.
        if (!state.signed_in || state.records_reload.running) return;
        state.records_reload.running = true;
        spawn_records_reload(runner, state.records_reload.loads);
    }
    void operator()(actions::OpenWebsite&)
    {
        // The outcome is of no interest: the browser either shows up or not.
        if (const auto& opener = runner.services->url_opener) (void)opener->open_url(builtin_website_origin());
    }
};

// Strips ASCII white space at both ends: " bob\n" gives "bob", and blanks alone give an empty
// string. The fixed list keeps the locale out of it and leaves UTF-8 bytes above 127 alone.
std::string trim(std::string_view text)
{
    auto is_space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
    while (!text.empty() && is_space(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && is_space(text.back()))
        text.remove_suffix(1);
    return std::string(text);
}

void Applier::operator()(actions::SignInWithPassword&)
{
    // While the lock lasts the action is ignored without a message. The steady clock keeps a
    // change of the system time from shortening the wait.
    if (state.sign_in_form.locked_until && std::chrono::steady_clock::now() < *state.sign_in_form.locked_until) return;
    auto identifier = trim(state.sign_in_form.identifier_text);
    // Only the identifier is trimmed; blanks count as part of a password.
    if (identifier.empty() || state.sign_in_form.password_text.empty()) {
        state.sign_in_form.sign_in_message = "Enter your username and password.";
        return;
    }
    state.sign_in_form.sign_in_message.reset();
    set_busy(TaskKind::PasswordSignIn);
    spawn_password_sign_in(
        runner, std::move(identifier), state.sign_in_form.password_text, state.sign_in_form.code_text);
}

void Applier::operator()(actions::RequestVersionOperation& a)
{
    auto* found = find_row(state, a.key);
    if (!found) return;
    CatalogEntry row = *found;
    auto release = std::ranges::find_if(row.versions, [&](const Release& r) { return r.version == a.version; });
    if (release == row.versions.end()) return;
    std::optional<InstalledRecord> installed;
    // The main copy is tried before the side copies. With 2.0 as main copy and 1.5 beside it,
    // asking for 1.5 finds the side copy, and asking for 1.8 leaves installed empty.
    if (row.main_copy && row.main_copy->version == a.version) {
        installed = row.main_copy;
    } else {
        auto side = std::ranges::find_if(
            row.side_copies, [&](const InstalledRecord& copy) { return copy.version == a.version; });
        if (side != row.side_copies.end()) installed = *side;
    }
    // release points into row.versions, and the braces below move row first, so the release has to
    // be copied out before.
    Release chosen = *release;
    request(OperationRequest { std::move(row), std::move(chosen), std::move(installed), a.side_by_side, a.kind });
}

// Empty text: no folder (the default applies).
std::optional<std::filesystem::path> folder_from_text(const std::string& text)
{
    auto trimmed = trim(text);
    if (trimmed.empty()) return std::nullopt;
    return platform::path_from_utf8(trimmed);
}

// SaveSettings compares refusals with this text to choose its log line, so folder_refusal must
// return it unchanged.
constexpr std::string_view not_absolute = "An install location must be an absolute folder path.";
constexpr std::string_view not_a_folder = "An install location must be a folder.";

// Why a folder text cannot be saved; none when it can (an absent folder is
// made when something is installed there).
std::optional<std::string> folder_refusal(const std::optional<std::filesystem::path>& folder)
{
    if (!folder) return std::nullopt;
    // Tested before the disk is asked, since a relative path would be looked up from the working
    // directory.
    if (!platform::is_absolute_path(platform::path_display(*folder))) return std::string(not_absolute);
    auto meta = platform::metadata(*folder);
    if (meta && meta->type != platform::FileType::Directory) return std::string(not_a_folder);
    return std::nullopt;
}

void Applier::operator()(actions::SaveSettings&)
{
    auto clap = folder_from_text(state.settings_form.clap_folder_text);
    auto vst3 = folder_from_text(state.settings_form.vst3_folder_text);
    // Both folders are checked before either is stored, so one refusal leaves both settings as
    // they were. Assigning the result each time also clears an earlier refusal once the text
    // passes.
    state.settings_form.clap_folder_refused = folder_refusal(clap);
    state.settings_form.vst3_folder_refused = folder_refusal(vst3);
    if (state.settings_form.clap_folder_refused || state.settings_form.vst3_folder_refused) {
        // One line for the log: a relative path first, then a file.
        bool relative = state.settings_form.clap_folder_refused == not_absolute
            || state.settings_form.vst3_folder_refused == not_absolute;
        append_log(state, LogLevel::Error, std::string(relative ? not_absolute : not_a_folder), event_time_now());
        return;
    }
    state.settings.clap.dir = clap;
    state.settings.vst3.dir = vst3;
    auto& services = *runner.services;
    // Saving unchanged settings ends here, without a write.
    if (state.settings == services.settings_snapshot()) return;
    services.replace_settings(state.settings);
    // The services already hold the new settings at this point; a failed save is logged and does
    // not roll them back.
    auto saved = AppError::with_context(ErrorKind::Local, "Settings could not be saved",
        save_settings(services.data_folder, services.settings_snapshot()));
    if (!saved) append_log(state, LogLevel::Error, std::move(saved.error().message), event_time_now());
}

}  // namespace

// An action not listed here is dropped while busy, not kept for later. ConfirmOperation is one of
// those: it is dropped before its handler runs, so the parked request stays in the state.
bool applies_while_busy(const AppAction& action)
{
    return std::holds_alternative<actions::CancelSignIn>(action)
        || std::holds_alternative<actions::CancelHostWait>(action)
        || std::holds_alternative<actions::ShowVersions>(action)
        || std::holds_alternative<actions::CloseVersions>(action)
        || std::holds_alternative<actions::DismissDialogs>(action)
        || std::holds_alternative<actions::OpenSettings>(action)
        || std::holds_alternative<actions::CloseSettings>(action)
        || std::holds_alternative<actions::SaveSettings>(action) || std::holds_alternative<actions::ClearLog>(action)
        || std::holds_alternative<actions::OpenWebsite>(action) || std::holds_alternative<actions::ReportError>(action);
}

void apply_action(TaskRunner runner, UiState& state, AppAction action)
{
    if (state.is_busy() && !applies_while_busy(action)) return;
    Applier applier { runner, state };
    // The action is visited as an lvalue of this function's own copy, which lets handlers move
    // strings out of it.
    std::visit(applier, action);
}

// Does not test for a running task itself; the handlers here rely on apply_action having done so.
void start_operation(const TaskRunner& runner, UiState& state, OperationRequest request)
{
    state.versions_key.reset();
    state.task.busy = TaskKind::Operation;
    if (request.kind == OperationKind::Uninstall)
        state.task.progress.reset();
    else
        state.task.progress = OperationProgress { 0, request.release.size };
    // Copies the key and kind before the next line moves the request away.
    state.task.running_operation = RunningOperation { request.entry.key, request.kind };
    spawn_operation(runner, std::move(request), state.task.cancel_flag);
}

// A repair takes the release of the installed version, not the offered one: with 1.2 installed and
// 1.4 offered it picks 1.2. If 1.2 is no longer among the versions, the offered 1.4 stays.
OperationRequest operation_request_for_row(OperationKind kind, CatalogEntry row)
{
    Release release = row.offered;
    if (kind == OperationKind::Repair && row.main_copy) {
        auto it
            = std::ranges::find_if(row.versions, [&](const Release& r) { return r.version == row.main_copy->version; });
        if (it != row.versions.end()) release = *it;
    }
    // Copied before row is moved into the request.
    std::optional<InstalledRecord> installed = row.main_copy;
    return OperationRequest { std::move(row), std::move(release), std::move(installed), false, kind };
}

// Builds a record from the found release and lists the bundles found on disk as placed, so the
// install request carries them as its installed copy. ManageInstallation keeps finds without
// bundles from getting here.
OperationRequest existing_installation_request(FoundInstallation found)
{
    const auto& release = found.found.release;
    InstalledRecord adopted = installed_record_of(found.entry, release);
    for (const auto& bundle : found.found.bundles)
        adopted.placed.push_back(PlacedBundle { bundle.path, std::nullopt });
    Release chosen = release;
    return OperationRequest { std::move(found.entry), std::move(chosen), std::move(adopted), false,
        OperationKind::Install };
}

}  // namespace halvex
