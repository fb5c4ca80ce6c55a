#pragma once
// Installing, updating, repairing or adding a side-by-side copy of one
// product from one verified release, inside one journaled transaction.

#include "archive/staging.hpp"
#include "base/error.hpp"
#include "catalog/catalog.hpp"
#include "downloads/partial.hpp"
#include "install/journal.hpp"
#include "install/targets.hpp"
#include "local_state/installed_record.hpp"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace halvex {

class Services;

// Downloads, verifies and stages the release (progress reporting is bound
// in by the caller). The stage folder then belongs to the install.
using FetchAndStageRelease = std::function<Result<StagedRelease>(const Release&)>;

// The folder a bundle goes into.
using DestinationFunction = std::function<std::filesystem::path(const std::string& bundle_name)>;

// What one install is asked for. `shown_copy` is the copy it replaces as the
// window showed it (none when it showed none); the settings and targets are
// those taken when the operation began, so settings saved while it runs
// apply to the next one. It lives for one call, so it holds references.
struct InstallRequest {
    const CatalogEntry& entry;
    const Release& release;
    bool side_by_side = false;
    const std::optional<InstalledRecord>& shown_copy;
    const Settings& settings;
    const FormatTargets& targets;
};

Result<InstalledRecord> install_release(
    const Services& services, const InstallRequest& request, const FetchAndStageRelease& fetch_and_stage_release);
// The production road: the release downloaded from the website, verified and
// staged by fetch_and_stage_release, reporting to `progress`.
Result<InstalledRecord> install_release(
    const Services& services, const InstallRequest& request, DownloadProgress& progress);

// Refuses to act on a copy that installed.json no longer holds as the window
// showed it (gone, added since, or of another version): another window or
// program changed it after the list was drawn. `name` is the product's.
Result<void> check_copy_unchanged(
    const std::optional<InstalledRecord>& on_disk, const std::optional<InstalledRecord>& shown, std::string_view name);

// What one install places and records. It lives for one call, so it holds
// references to the caller's values.
struct InstallCommit {
    const StagedRelease& stage;
    const std::vector<std::string>& names;
    const DestinationFunction& destination;
    const CatalogEntry& entry;
    const Release& release;
    bool side_by_side = false;
    const std::optional<InstalledRecord>& existing;
    const std::vector<InstalledRecord>& records;
};

Result<InstalledRecord> commit_install(const InstallCommit& commit, Transaction& t, const Services& services);

Result<std::vector<PlacedBundle>> place_bundles(const StagedRelease& stage, const std::vector<std::string>& names,
    const DestinationFunction& destination, Transaction& t);

// "{} is in use: {}. Close the host and retry." when a host holds the path;
// a probe that cannot run is could_not_change.
Result<void> ensure_not_in_use(const std::filesystem::path& path);
// "Could not change {}: {}": the probe of a bundle about to change failed.
AppError could_not_change(const std::filesystem::path& path, const IoError& cause);

}  // namespace halvex
