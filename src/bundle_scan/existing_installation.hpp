#pragma once
// Finding a product's bundles that already lie in the plug-in folders
// without an installation record: the offered release is staged and
// fingerprinted, and every bundle of the same name and content is reported.

#include "archive/staging.hpp"
#include "base/error.hpp"
#include "bundle_scan/fingerprint.hpp"
#include "catalog/catalog.hpp"
#include "local_state/installed_record.hpp"
#include "manifest/release.hpp"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace halvex {

class Services;

enum class PluginFormat : std::uint8_t {
    Clap = 0,  // bundles ending ".clap"
    Vst3 = 1,  // bundles ending ".vst3"
};

struct FoundBundle {
    std::filesystem::path path;  // the plug-in folder joined with the name
    std::string bundle_name;  // as listed, invalid code units as U+FFFD
    std::string key;
    std::string display_name;
    std::string version;
    std::string build;
    std::string channel;
    PluginFormat format = PluginFormat::Clap;

    bool operator==(const FoundBundle&) const = default;
};

struct ExistingInstallation {
    Release release;  // the offered release, the one staged
    std::vector<FoundBundle> bundles;  // not listed by any record, by bundle_name
};

// Downloads, verifies and stages a release; the stage folder then belongs to
// the search.
using StageReleaseFunction = std::function<Result<StagedRelease>(const Release&)>;

Result<ExistingInstallation> find_existing_installation(const Services& services, const CatalogEntry& entry);
// The search with the staging step given (tests stage from local files).
Result<ExistingInstallation> find_existing_installation_with(
    const Services& services, const CatalogEntry& entry, const StageReleaseFunction& stage_release);

// The bundles of the enabled formats' folders that match the inventory,
// sorted by bundle_name (bytes, stable).
std::vector<FoundBundle> discover_installed_bundles(
    const BundleScanContext& context, const std::vector<TrustedBundle>& trusted);
// Appends the bundles of one plug-in folder; nothing about a folder or a
// bundle that cannot be read is reported.
void scan_plugin_folder(const std::filesystem::path& folder, PluginFormat format,
    const std::vector<TrustedBundle>& trusted, const BundleScanContext& context, std::vector<FoundBundle>& found);

// Drops the found bundles that a record lists as an installed path. Where
// the file system ignores letter case, paths are compared as the overlap
// check of destinations compares them, so one bundle is never adopted twice.
std::vector<FoundBundle> without_recorded_bundles(
    std::vector<FoundBundle> found, const std::vector<InstalledRecord>& records);

}  // namespace halvex
