#pragma once
// Installing, updating, repairing or adding a side-by-side copy of one
// product from one verified release, inside one journaled transaction.

#include "archive/staging.hpp"
#include "catalog.hpp"
#include "downloads/partial.hpp"
#include "error.hpp"
#include "install/journal.hpp"
#include "local_state/installed_record.hpp"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace halvex {

class Services;

// Downloads, verifies and stages the release (progress reporting is bound
// in by the caller). The stage folder then belongs to the install.
using FetchAndStageRelease = std::function<Result<StagedRelease>(const Release&)>;

// The folder a bundle goes into.
using DestinationFunction = std::function<std::filesystem::path(const std::string& bundle_name)>;

Result<InstalledRecord> install_release(const Services& services, const CatalogEntry& entry, const Release& release,
    bool side_by_side, const FetchAndStageRelease& fetch_and_stage_release);
// The production road: the release downloaded from the website, verified and
// staged by fetch_and_stage_release, reporting to `progress`.
Result<InstalledRecord> install_release(const Services& services, const CatalogEntry& entry, const Release& release,
    bool side_by_side, DownloadProgress& progress);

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
