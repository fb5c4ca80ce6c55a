/*
 * Removes one installed copy by moving its bundles aside and rewriting the records, all within one
 * journaled transaction. The mutation lock is taken first, then any leftover transaction is
 * finished, and only then are the records read and the copy looked up again. The copy's paths are
 * checked against the other records before the transaction begins, and the result of the steps
 * goes to complete_uninstall.
 */
#include "install/uninstall.hpp"

#include "files/mutation_lock.hpp"
#include "files/sibling_name.hpp"
#include "install/install.hpp"
#include "install/recovery.hpp"
#include "install/targets.hpp"
#include "local_state/receipts.hpp"
#include "local_state/registry.hpp"
#include "platform/fs.hpp"
#include "platform/path_text.hpp"
#include "services/services.hpp"

#include <algorithm>

namespace halvex {

// All paths are tested for use in a first pass, before the second pass moves anything.
Result<void> move_aside_for_removal(const std::vector<std::filesystem::path>& paths, Transaction& t)
{
    for (const auto& path : paths)
        TRY(ensure_not_in_use(path));
    for (const auto& path : paths) {
        // One call follows links and the other looks at the entry itself, so a link whose target
        // is gone still counts as present and is moved.
        auto followed = platform::metadata(path);
        auto entry = platform::link_metadata(path);
        if (!followed && !entry) {
            // Only a path that is really gone may be skipped: one that cannot
            // be inspected may still hold the bundle.
            if (entry.error().kind == IoErrorKind::NotFound) continue;
            return std::unexpected(AppError::with_context(
                ErrorKind::Local, "Cannot inspect " + platform::path_display(path), entry.error()));
        }
        std::filesystem::path aside = unique_sibling_name(path, delete_prefix);
        // Marked before the move, so the journal already names the new place if the run stops
        // between the two steps.
        TRY(journal_mark_path(t, aside, true));
        TRY(journal_move(t, path, aside));
    }
    return {};
}

namespace {

// The "{name} {version}" folders that hold the paths of a side-by-side copy.
// Only a parent of that name counts: a path edited elsewhere by hand never
// takes its folder with it.
std::vector<std::filesystem::path> side_folders_of(
    const InstalledRecord& record, const std::vector<std::filesystem::path>& paths)
{
    std::vector<std::filesystem::path> folders;
    if (!record.side) return folders;
    // Built by the same function that names side folders, from the recorded name and version. If
    // its result changed, the folders of copies already installed would no longer match.
    const std::filesystem::path name = platform::path_from_utf8(side_folder_name(record.name, record.version));
    for (const auto& path : paths) {
        std::filesystem::path parent = path.parent_path();
        // A CLAP and a VST3 bundle in the same "Foo 1.2" folder yield that folder once.
        if (parent.filename() != name || std::find(folders.begin(), folders.end(), parent) != folders.end()) continue;
        folders.push_back(parent);
    }
    return folders;
}

}  // namespace

Result<void> commit_uninstall(const std::vector<std::filesystem::path>& paths, Transaction& t,
    std::vector<InstalledRecord> records, const InstalledRecord& record, const Services& services)
{
    // Emptied by the commit, removed when recovery completes it.
    TRY(journal_mark_side_folders(t, side_folders_of(record, paths)));
    TRY(move_aside_for_removal(paths, t));
    // Works on this function's own copy of the list; the caller's stays whole.
    std::erase_if(records, [&](const InstalledRecord& r) { return same_installed_copy(r, record); });
    TRY(app_result(write_installed_records(services.data_folder, records)));
    // Must follow the write of the records: the receipt reads them back, so its previousRegistry
    // no longer lists the removed copy.
    TRY(app_result(write_last_install(services.data_folder, {})));
    return {};
}

Result<void> uninstall_product(const Services& services, const InstalledRecord& given)
{
    MutationLock lock = TRY(acquire_mutation_lock(services.data_folder));
    // Finishing an old transaction can change the records, so they are read only afterwards.
    TRY(recover_transaction(services.data_folder));
    std::vector<InstalledRecord> records = TRY(load_installed_records(services.data_folder));
    auto found = std::find_if(
        records.begin(), records.end(), [&](const InstalledRecord& r) { return same_installed_copy(r, given); });
    if (found == records.end()) return std::unexpected(AppError::local("This software is no longer installed."));
    InstalledRecord record = *found;
    // The lookup ignores the version of a copy that is not side-by-side, so the record found may
    // differ from the one the caller saw.
    TRY(check_copy_unchanged(record, given, given.name));

    std::vector<std::filesystem::path> paths;
    for (const auto& placed : record.placed) {
        paths.push_back(placed.installed);
        if (placed.backup) paths.push_back(*placed.backup);
    }
    // unique drops only neighbouring duplicates, so the sort has to come first.
    std::sort(paths.begin(), paths.end());
    paths.erase(std::unique(paths.begin(), paths.end()), paths.end());

    // Refuses the removal when a path overlaps another copy's bundle or backup, which would be
    // moved away with it.
    TRY(validate_install_folders(paths, records, record));
    Transaction t = TRY(begin_transaction(services.data_folder));
    // A failure is kept rather than returned at once, because complete_uninstall needs both the
    // transaction and the outcome.
    auto steps = commit_uninstall(paths, t, records, record, services);
    return complete_uninstall(std::move(t), std::move(steps));
}

}  // namespace halvex
