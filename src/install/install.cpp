/*
 * Installs one release as a journaled transaction. Under the mutation lock, install_release first
 * settles any interrupted transaction, checks that the copy on disk is the one the window showed,
 * and has the release staged; only then does it begin a transaction. commit_install has
 * place_bundles swap the bundles in, each move journaled before it is made, and then writes both
 * record files. The outcome goes to complete_install, which commits on success and rolls back on
 * failure. The helpers that take a Transaction undo nothing themselves, so a caller must let it
 * roll back when they fail.
 */
#include "install/install.hpp"

#include "files/dirs.hpp"
#include "files/in_use.hpp"
#include "files/mutation_lock.hpp"
#include "files/sibling_name.hpp"
#include "install/copy_tree.hpp"
#include "install/recovery.hpp"
#include "install/targets.hpp"
#include "local_state/receipts.hpp"
#include "local_state/registry.hpp"
#include "platform/fs.hpp"
#include "platform/path_text.hpp"
#include "services/services.hpp"

#include <algorithm>

namespace halvex {

AppError could_not_change(const std::filesystem::path& path, const IoError& cause)
{
    return AppError::with_context(ErrorKind::Local, "Could not change " + platform::path_display(path), cause);
}

// A probe that succeeds without a reason means the path is free. A probe that fails is an error
// too, so nothing is moved while the answer is unknown.
Result<void> ensure_not_in_use(const std::filesystem::path& path)
{
    auto probed = in_use_reason(path);
    if (!probed) return std::unexpected(could_not_change(path, probed.error()));
    const auto& reason = *probed;
    if (reason)
        return std::unexpected(
            AppError::local(platform::path_display(path) + " is in use: " + *reason + ". Close the host and retry."));
    return {};
}

// For each bundle: copy it to a new name beside the target, move what stands there to a backup
// name, then move the copy into place. If the second bundle is refused, the first is already
// swapped, and the rollback of `t` puts it back.
Result<std::vector<PlacedBundle>> place_bundles(const StagedRelease& stage, const std::vector<std::string>& names,
    const DestinationFunction& destination, Transaction& t)
{
    // all_of is true for an empty list, so an empty selection needs its own check.
    bool all_staged = !names.empty() && !stage.names().empty()
        && std::all_of(names.begin(), names.end(), [&](const std::string& name) {
               return std::find(stage.names().begin(), stage.names().end(), name) != stage.names().end();
           });
    if (!all_staged) return std::unexpected(AppError::local("Select bundles that are in the verified download."));

    std::vector<PlacedBundle> placed;
    for (const auto& name : names) {
        std::filesystem::path target = destination(name) / platform::path_from_utf8(name);
        if (!is_absolute_install_path(target)) return std::unexpected(not_absolute_error());
        TRY(ensure_not_in_use(target));
        if (!target.has_parent_path()) return std::unexpected(AppError::local("Missing install parent"));
        TRY(app_result(create_dir_naming_failure(target.parent_path())));
        std::filesystem::path copy = unique_sibling_name(target, new_prefix);
        // Journaled before the copy exists, so that recovery also deletes a half-made one.
        TRY(journal_mark_path(t, copy, false));
        TRY(app_result(copy_tree_refusing_links(stage.folder() / platform::path_from_utf8(name), copy)));
        std::optional<std::filesystem::path> backup;
        // journal_move refuses a destination that link_metadata can see, so whatever stands at the
        // target has to move away first. Replacing a bundle thus journals two moves, target to
        // backup and copy to target; rollback undoes the last one first, which frees the target
        // for the backup.
        if (platform::metadata(target) || platform::link_metadata(target)) {
            backup = unique_sibling_name(target, backup_prefix);
            TRY(journal_move(t, target, *backup));
        }
        TRY(journal_move(t, copy, target));
        placed.push_back({ target, backup });
    }
    return placed;
}

Result<InstalledRecord> commit_install(const InstallCommit& commit, Transaction& t, const Services& services)
{
    // Bindings go by position, so they must follow the member order of InstallCommit.
    const auto& [stage, names, destination, entry, release, side_by_side, existing, known_records] = commit;
    std::vector<PlacedBundle> placed = TRY(place_bundles(stage, names, destination, t));

    InstalledRecord record = installed_record_of(entry, release);
    record.side = side_by_side;
    bool backed_up
        = std::any_of(placed.begin(), placed.end(), [](const PlacedBundle& p) { return p.backup.has_value(); });
    // The old version is carried over only when this install moved something to a backup; a record
    // whose files were already gone adds none here.
    if (existing && backed_up) record.previous_version = existing->version;
    record.placed = placed;
    // Paths of the old record that this install did not touch stay listed, old backups as entries
    // of their own. If the old record holds A with backup A1 and B without one, and only A is
    // placed now with backup A2, the new list is A with A2, then A1, then B.
    if (existing) {
        auto just_placed = [&](const std::filesystem::path& p) {
            return std::any_of(
                placed.begin(), placed.end(), [&](const PlacedBundle& b) { return b.installed == p || b.backup == p; });
        };
        for (const auto& old : existing->placed) {
            if (!just_placed(old.installed)) record.placed.push_back({ old.installed, std::nullopt });
            if (old.backup && !just_placed(*old.backup)) record.placed.push_back({ *old.backup, std::nullopt });
        }
    }

    std::vector<InstalledRecord> records = known_records;
    // Drops the old record of the same copy before the new one is added, so that the copy is not
    // listed twice.
    std::erase_if(records, [&](const InstalledRecord& r) { return same_installed_copy(r, record); });
    records.push_back(record);
    // Gets only the bundles placed now, not the paths carried over from the old record. Both files
    // written here are in the journal's snapshots, so a failure of the second write also undoes
    // the first.
    TRY(app_result(write_last_install(services.data_folder, placed)));
    TRY(app_result(write_installed_records(services.data_folder, records)));
    return record;
}

namespace {

// The parent folders of `paths` that do not exist yet, each once.
std::vector<std::filesystem::path> missing_parents(const std::vector<std::filesystem::path>& paths)
{
    std::vector<std::filesystem::path> missing;
    for (const auto& path : paths) {
        std::filesystem::path parent = path.parent_path();
        // link_metadata looks at the entry itself, so a link counts as existing and is not listed
        // as a folder this install makes. Only the direct parent is looked at, not the folders
        // above it.
        if (parent.empty() || platform::link_metadata(parent)) continue;
        if (std::find(missing.begin(), missing.end(), parent) == missing.end()) missing.push_back(parent);
    }
    return missing;
}

}  // namespace

Result<void> check_copy_unchanged(
    const std::optional<InstalledRecord>& on_disk, const std::optional<InstalledRecord>& shown, std::string_view name)
{
    // With a copy on both sides, identity and version must agree; otherwise both sides must be
    // empty. A copy shown as 1.0 that is now 1.1 or gone on disk is refused, and so is one that
    // appeared since.
    bool unchanged = on_disk && shown ? same_installed_copy(*on_disk, *shown) && on_disk->version == shown->version
                                      : on_disk.has_value() == shown.has_value();
    if (unchanged) return {};
    return std::unexpected(
        AppError::local(std::string(name) + " was changed by another window or program; the list is now up to date."));
}

Result<InstalledRecord> install_release(
    const Services& services, const InstallRequest& request, const FetchAndStageRelease& fetch_and_stage_release)
{
    const auto& [entry, release, side_by_side, shown_copy, settings, targets] = request;
    if (release.url.empty())
        return std::unexpected(AppError::local("This version is no longer available to download."));
    // Declared before the stage and the transaction, so it is released after them: a rollback run
    // by the transaction's destructor still happens under the lock.
    MutationLock lock = TRY(acquire_mutation_lock(services.data_folder));
    // Must come before the records are read, because a rollback rewrites installed.json from its
    // snapshot.
    TRY(recover_transaction(services.data_folder));
    std::vector<InstalledRecord> records = TRY(load_installed_records(services.data_folder));
    std::optional<InstalledRecord> existing;
    if (const auto* found = find_installed_record(records, entry.key, side_by_side, release.version)) existing = *found;
    // Checked before the release is fetched, so that an outdated request costs no download.
    TRY(check_copy_unchanged(existing, shown_copy, entry.display_name));

    // Owns the stage folder: it goes when the install ends, however it ends.
    StagedRelease stage = TRY(fetch_and_stage_release(release));

    std::vector<std::string> names = filter_enabled_formats(bundle_names(stage), targets);
    if (names.empty()) return std::unexpected(no_matching_formats_error());

    std::optional<std::string> side_folder;
    if (side_by_side) {
        side_folder = side_folder_name(entry.display_name, release.version);
        TRY(check_side_folder_name(*side_folder));
    }
    std::vector<std::filesystem::path> destinations = bundle_destinations(names, side_folder, settings);
    std::vector<std::filesystem::path> new_side_folders;
    if (side_folder) new_side_folders = missing_parents(destinations);

    Transaction t = TRY(begin_transaction(services.data_folder));
    // The side folders are journaled before the folder check makes them, so
    // that a rollback, also one after a crash, takes them away again when
    // nothing is left in them.
    TRY(journal_mark_side_folders(t, new_side_folders));
    // Not a plain TRY: that would drop `t`, whose destructor rolls back without reporting.
    // complete_install adds a failed rollback to the error.
    if (auto usable = validate_install_folders(destinations, records, existing); !usable)
        return complete_install(std::move(t), std::unexpected(std::move(usable).error()));
    // Captures by reference, which holds because commit_install calls it only while this function
    // runs.
    DestinationFunction destination
        = [&](const std::string& name) { return bundle_destination(side_folder, request.settings, name); };
    auto steps = commit_install({ .stage = stage,
                                    .names = names,
                                    .destination = destination,
                                    .entry = entry,
                                    .release = release,
                                    .side_by_side = side_by_side,
                                    .existing = existing,
                                    .records = records },
        t, services);
    // The steps' result is passed on unopened, so that failure and success both end the
    // transaction here.
    return complete_install(std::move(t), std::move(steps));
}

Result<InstalledRecord> install_release(
    const Services& services, const InstallRequest& request, DownloadProgress& progress)
{
    return install_release(
        services, request, [&](const Release& wanted) { return fetch_and_stage_release(services, wanted, progress); });
}

}  // namespace halvex
