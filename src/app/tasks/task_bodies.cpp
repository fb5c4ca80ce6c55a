/*
 * Carries out the sign-in, refresh, detection and install work, and turns the outcomes into events
 * sent through the runner of the task context. Failures travel up from the helpers as Result
 * values, and mostly end as an error notice from report_failure. An operation waits for its
 * bundles to be free, changes the disk and then reads the records back, so that the window shows
 * what is really there. No state is kept here between tasks; what they share is reached through
 * the runner's services.
 */
#include "app/tasks/task_bodies.hpp"

#include "bundle_scan/existing_installation.hpp"
#include "daw/detection.hpp"
#include "files/in_use.hpp"
#include "install/install.hpp"
#include "install/targets.hpp"
#include "install/uninstall.hpp"
#include "local_state/registry.hpp"
#include "local_state/settings.hpp"
#include "self_update/update_manager.hpp"
#include "services/saved_sign_in_store.hpp"
#include "services/services.hpp"
#include "sign_in/browser_sign_in.hpp"
#include "sign_in/password_sign_in.hpp"
#include "sign_in/saved_sign_in.hpp"

#include <algorithm>
#include <thread>

namespace halvex {
namespace {

using namespace std::chrono_literals;

void send(const TaskContext& context, TaskEvent event)
{
    send_task_event(context.runner, std::move(event));
}

void notice(const TaskContext& context, LogLevel level, std::string text)
{
    send(context, events::Notice { std::move(text), level });
}

// The bodies that call this do so last, so TaskFinished follows their other events. A context
// without a kind sends nothing.
void finish(const TaskContext& context)
{
    if (context.kind) send(context, events::TaskFinished { *context.kind });
}

// An "unauthorized" failure forgets the saved sign-in first, so the window
// falls back to the sign-in screen and then says why.
void report_failure(const TaskContext& context, const AppError& error)
{
    // Any other error leaves the saved sign-in alone and sends only the notice. The result of
    // forgetting is dropped on purpose: the window is told it is signed out even if the store
    // could not be cleared.
    if (error.known_code() == ErrorCode::Unauthorized) {
        (void)forget_saved_sign_in(*context.runner.services->sign_in_store);
        send(context, events::SignedInChanged { false });
    }
    notice(context, LogLevel::Error, error.message);
}

void storage_notice(const TaskContext& context)
{
    if (auto text = context.runner.services->sign_in_store->storage_notice()) notice(context, LogLevel::Info, *text);
}

void detect_and_report_hosts(const TaskContext& context)
{
    send(context, events::HostsDetected { detected_hosts(*context.runner.services) });
}

// "A", "B" and "C" give "A, B, C"; an empty list gives an empty string.
std::string joined(const std::vector<std::string>& names)
{
    std::string text;
    for (const auto& name : names)
        text += (text.empty() ? "" : ", ") + name;
    return text;
}

// Lets the website sign-in report its code through task events without knowing about tasks.
class TaskDeviceCodeNotifier final : public DeviceCodeNotifier {
public:
    explicit TaskDeviceCodeNotifier(const TaskContext& context)
        : context_(context)
    {
    }
    void show_device_code(const DeviceCodePrompt& prompt) override
    {
        notice(context_, LogLevel::Info, "Check that the browser shows code " + prompt.user_code + ", then approve.");
        send(context_, events::DeviceCodeShown { prompt });
    }

private:
    // A reference, so the context must outlive the notifier; in website_sign_in_task both last
    // until the body returns.
    const TaskContext& context_;
};

// The installed copy whose bundles must be free before the operation.
std::optional<InstalledRecord> copy_to_free(const OperationRequest& request)
{
    if (request.kind == OperationKind::Uninstall) return request.installed;
    if (request.side_by_side) return std::nullopt;
    // The copy named by the request wins and the main copy stands in when there is none. A first
    // install has neither, and then there is nothing to wait for.
    return request.installed ? request.installed : request.entry.main_copy;
}

// The reason of the first bundle in use; a probe that fails for another
// reason than a hold (a read-only folder, access denied) is the operation's
// error, which no waiting mends.
Result<std::optional<std::string>> first_bundle_in_use(const InstalledRecord& copy, const InUseProbe& in_use)
{
    for (const auto& bundle : copy.placed) {
        // Two layers: the outer result says whether the probe worked, the inner optional whether
        // the bundle is held.
        auto reason = in_use(bundle.installed);
        if (!reason) return std::unexpected(could_not_change(bundle.installed, reason.error()));
        if (*reason) return *reason;
    }
    return std::nullopt;
}

// False when "Cancel" or a failure of the probe ended the wait.
bool wait_until_free(
    const TaskContext& context, const OperationRequest& request, const CancelFlag& cancel, const InUseProbe& in_use)
{
    auto copy = copy_to_free(request);
    // With no bundles on record the probe is not called and no waiting event is sent.
    if (!copy || copy->placed.empty()) return true;
    const auto& name = request.entry.display_name;
    bool told = false;
    for (;;) {
        auto probed = first_bundle_in_use(*copy, in_use);
        if (!probed) {
            // The empty value withdraws a wait that an earlier round may have announced, before
            // the error is shown.
            send(context, events::WaitingForRelease { std::nullopt });
            report_failure(context, probed.error());
            return false;
        }
        auto reason = *probed;
        // The waiting state is not withdrawn here; run_operation does that when this returns true.
        if (!reason) return true;
        // The notice is given once per wait, while the event below is sent every round because the
        // reason may change from one bundle to the next.
        if (!told) notice(context, LogLevel::Info, "Waiting for " + name + " to close: " + *reason);
        told = true;
        send(context, events::WaitingForRelease { HostWait { name, *reason } });
        // The flag is read only after a bundle was found in use. Reading it before the first sleep
        // lets a cancel that came during the probe end the wait at once.
        bool cancelled = cancel->load();
        // Five steps of 200 ms make about a second between probes, yet a cancel is noticed within
        // about 200 ms.
        for (int i = 0; i < 5 && !cancelled; ++i) {
            std::this_thread::sleep_for(200ms);
            cancelled = cancel->load();
        }
        if (cancelled) {
            send(context, events::WaitingForRelease { std::nullopt });
            notice(context, LogLevel::Info, "Cancelled. " + name + " was not changed.");
            return false;
        }
    }
}

// The settings of an install and the formats they call for, taken once when
// the operation starts: settings saved while it waits or downloads apply to
// the next one.
struct InstallChoice {
    Settings settings;
    FormatTargets targets;
};

InstallChoice install_choice(const Services& services)
{
    Settings settings = settings_snapshot(services);
    // Worked out from the snapshot above rather than from the live settings, so the two parts of
    // the choice agree. It must come before the settings are moved out below.
    FormatTargets targets = install_targets(settings, services);
    return { std::move(settings), std::move(targets) };
}

// The recorded copy an install replaces as the row showed it: the side copy
// of that version for a side-by-side install, else the main copy. (The
// request's own installed copy may be a side copy, or found bundles that no
// record lists.)
std::optional<InstalledRecord> shown_copy(const OperationRequest& request)
{
    const auto& entry = request.entry;
    if (!request.side_by_side) return entry.main_copy;
    // Side copies are told apart by version: with 1.1 and 1.2 beside the main copy, a request for
    // release 1.2 finds the second, and one for 1.3 finds none.
    auto side = std::ranges::find_if(
        entry.side_copies, [&](const InstalledRecord& copy) { return copy.version == request.release.version; });
    if (side == entry.side_copies.end()) return std::nullopt;
    return *side;
}

// The success text of the uninstall, or the failure to report.
Result<std::string> uninstall_copy(const Services& services, const OperationRequest& request)
{
    // A request without a copy passes the wait, as there is nothing to free, so it has to be
    // stopped here before the optional is dereferenced.
    if (!request.installed) return std::unexpected(AppError::local("This software is not installed."));
    TRY(uninstall_product(services, *request.installed));
    return "Uninstalled " + request.installed->name + " " + request.installed->version + ". Its files were deleted.";
}

// The success text of the install, update or repair, or the failure to report.
Result<std::string> install_copy(
    const TaskContext& context, const OperationRequest& request, const InstallChoice& choice)
{
    if (!choice.targets.hosts_without_clap.empty())
        notice(context, LogLevel::Info,
            "Also installing VST3 because " + joined(choice.targets.hosts_without_clap) + " does not support CLAP.");
    OperationProgressReporter progress(context.runner);
    auto shown = shown_copy(request);
    auto record = TRY(install_release(*context.runner.services,
        { .entry = request.entry,
            .release = request.release,
            .side_by_side = request.side_by_side,
            .shown_copy = shown,
            .settings = choice.settings,
            .targets = choice.targets },
        progress));
    // Only a repair has its own verb; an update reads "Installed" too. The name and version come
    // from the record that install_release returns, not from the request.
    auto verb = request.kind == OperationKind::Repair ? "Repaired" : "Installed";
    return std::string(verb) + " " + record.name + " " + record.version + ".";
}

// The Manager's own row runs its installer in place of an install; the
// records stay as they are.
void update_the_manager(const TaskContext& context, const OperationRequest& request)
{
    OperationProgressReporter progress(context.runner);
    // The callback is how the window learns that the installer has started; this body does not
    // send InstallerRunning by itself.
    auto updated = update_manager(
        *context.runner.services, request.release, progress, [&] { send(context, events::InstallerRunning {}); });
    if (!updated) return report_failure(context, updated.error());
    notice(context, LogLevel::Success, "Installed " + request.entry.display_name + " " + updated->version + ".");
}

void run_operation(
    const TaskContext& context, const OperationRequest& request, const CancelFlag& cancel, const InUseProbe& in_use)
{
    const auto& services = *context.runner.services;
    // Leaves before the wait and the reload: for the Manager's row no bundle is probed and the
    // cancel flag is not read.
    if (request.entry.is_manager) return update_the_manager(context, request);
    std::optional<InstallChoice> choice;
    // The choice also serves as the switch further down: empty means uninstall, set means install,
    // update or repair. Taking it before the wait is what fixes the settings for this operation.
    if (request.kind != OperationKind::Uninstall) choice = install_choice(services);
    std::optional<std::string> done;
    if (wait_until_free(context, request, cancel, in_use)) {
        // Sent even if there was no wait, so the waiting state is gone before the files change.
        send(context, events::WaitingForRelease { std::nullopt });
        auto changed = choice ? install_copy(context, request, *choice) : uninstall_copy(services, request);
        if (changed)
            done = std::move(*changed);
        else
            report_failure(context, changed.error());
    }
    // After a failure, a refused probe or a cancelled wait too: the view may
    // have shown a state that another window or program has changed since,
    // and the rows must show the disk.
    auto records = load_installed_records(services.data_folder);
    // The success text is held in `done` until the records are read back, so the rows are up to
    // date when the notice appears. If the reload fails, its error is reported in place of that
    // text.
    if (!records) return report_failure(context, records.error());
    send(context, events::InstalledRecordsLoaded { std::move(*records) });
    if (done) notice(context, LogLevel::Success, std::move(*done));
}

}  // namespace

// The records on disk go out first, so the rows can appear without waiting for the network and
// stay if the fetch fails. They are read again after the fetch because an operation may have
// changed them meanwhile; CatalogLoaded then carries a manifest and records that belong together.
Result<void> refresh_records_and_catalog(const TaskContext& context)
{
    const auto& services = *context.runner.services;
    auto records = TRY(load_installed_records(services.data_folder));
    send(context, events::InstalledRecordsLoaded { std::move(records) });
    auto manifest = TRY(fetch_manifest_signed_in(services, ManifestChannel::All));
    auto fresh = TRY(load_installed_records(services.data_folder));
    send(context, events::CatalogLoaded { std::move(manifest), std::move(fresh) });
    return {};
}

void startup_check_task(const TaskContext& context)
{
    bool signed_in = has_valid_sign_in(*context.runner.services);
    send(context, events::SignedInChanged { signed_in });
    if (signed_in) {
        storage_notice(context);
        // Hosts are looked for whether or not the user is signed in; here it is done before the
        // refresh, so the result does not wait for the manifest.
        detect_and_report_hosts(context);
        if (auto refreshed = refresh_records_and_catalog(context); !refreshed)
            report_failure(context, refreshed.error());
    } else {
        detect_and_report_hosts(context);
    }
    finish(context);
}

void website_sign_in_task(const TaskContext& context, const CancelFlag& cancel)
{
    TaskDeviceCodeNotifier notifier(context);
    FlagCancelToken token(*cancel);
    auto signed_in = sign_in_via_website(*context.runner.services, notifier, token);
    if (signed_in) {
        // Sent before the refresh: a catalog that cannot be loaded does not undo the sign-in,
        // unless the failure is "unauthorized".
        send(context, events::SignedIn {});
        storage_notice(context);
        // The refresh result replaces the sign-in result, so the single check below reports
        // whichever step failed.
        signed_in = refresh_records_and_catalog(context);
    }
    if (!signed_in) report_failure(context, signed_in.error());
    finish(context);
}

void password_sign_in_task(
    const TaskContext& context, const std::string& identifier, const std::string& password, const std::string& code)
{
    const auto& services = *context.runner.services;
    auto answer = sign_in_with_password({ .origin = services.config.origin,
        .client_id = services.config.client_id,
        .identifier = identifier,
        .password = password,
        .one_time_code = code });
    // Signing in counts as done only once the answer is also stored. A failure of either step ends
    // in SignInFailed, not in report_failure, so a refused password does not clear a sign-in saved
    // earlier.
    Result<void> saved = answer ? remember_sign_in(services, *answer) : std::unexpected(answer.error());
    if (!saved) {
        send(context, events::SignInFailed { std::move(saved.error()) });
    } else {
        send(context, events::SignedIn {});
        storage_notice(context);
        if (auto refreshed = refresh_records_and_catalog(context); !refreshed)
            report_failure(context, refreshed.error());
    }
    finish(context);
}

void sign_out_task(const TaskContext& context)
{
    auto failure = sign_out(*context.runner.services);
    // Sent whatever sign_out returned; a failure only changes the notice that follows.
    send(context, events::SignedInChanged { false });
    if (failure)
        notice(context, LogLevel::Error, *failure);
    else
        notice(context, LogLevel::Info, "Signed out.");
    finish(context);
}

void refresh_task(const TaskContext& context)
{
    if (auto refreshed = refresh_records_and_catalog(context); !refreshed) report_failure(context, refreshed.error());
    finish(context);
}

// The generation goes back unchanged with the result, so the receiver can match the answer to its
// request. A failure carries none.
void find_existing_installation_task(const TaskContext& context, const CatalogEntry& entry, std::uint64_t generation)
{
    auto found = find_existing_installation(*context.runner.services, entry);
    if (found)
        send(context, events::ExistingInstallationFound { entry, std::move(*found), generation });
    else
        report_failure(context, found.error());
    finish(context);
}

void operation_task(const TaskContext& context, const OperationRequest& request, const CancelFlag& cancel)
{
    operation_task_with(context, request, cancel, in_use_reason);
}

void operation_task_with(
    const TaskContext& context, const OperationRequest& request, const CancelFlag& cancel, const InUseProbe& in_use)
{
    // run_operation has several early returns; calling finish out here makes TaskFinished follow
    // each of them.
    run_operation(context, request, cancel, in_use);
    finish(context);
}

void manifest_check_task(const TaskContext& context, std::uint64_t generation)
{
    // The result is sent as it is, failure included: no notice is given and no sign-in is
    // forgotten here.
    send(context, events::ManifestFetched { fetch_manifest_from_entry(*context.runner.services), generation });
}

void records_reload_task(const TaskContext& context, std::uint64_t loads)
{
    send(context, events::RecordsReloaded { load_installed_records(context.runner.services->data_folder), loads });
}

}  // namespace halvex
