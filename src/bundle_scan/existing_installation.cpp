/*
 * Searches the plug-in folders for copies of the release now offered. The catalog entry is fetched
 * anew, its release staged and fingerprinted into an inventory, and each folder entry is then
 * compared with that inventory by name first and by content second. Whatever the installation
 * records already list is dropped at the end. A folder or bundle that cannot be read is passed
 * over, whereas a failure to fetch, stage, fingerprint the stage or load the records ends the
 * search with an error.
 */
#include "bundle_scan/existing_installation.hpp"

#include "daw/detection.hpp"
#include "install/targets.hpp"
#include "local_state/registry.hpp"
#include "local_state/settings.hpp"
#include "platform/fs.hpp"
#include "platform/path_text.hpp"
#include "services/services.hpp"
#include "sign_in/saved_sign_in.hpp"

#include <algorithm>
#include <optional>

namespace halvex {
namespace {

// Folds A to Z in the name but not in the suffix, which must therefore be given in lower case:
// "Foo.CLAP" matches ".clap".
bool ends_with_ignoring_ascii_case(std::string_view name, std::string_view lower_suffix)
{
    if (name.size() < lower_suffix.size()) return false;
    auto tail = name.substr(name.size() - lower_suffix.size());
    return std::equal(tail.begin(), tail.end(), lower_suffix.begin(),
        [](char c, char l) { return (c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c) == l; });
}

bool has_format_suffix(std::string_view name, PluginFormat format)
{
    return ends_with_ignoring_ascii_case(name, format == PluginFormat::Clap ? ".clap" : ".vst3");
}

// The entry's own fingerprint, or none when it cannot be taken: a link, a
// file above the member limit, any limit or read error.
std::optional<Fingerprint> found_fingerprint(const std::filesystem::path& entry, const BundleScanContext& context)
{
    auto fingerprint = fingerprint_trusted_root(entry, context);
    if (!fingerprint) return std::nullopt;
    return std::move(*fingerprint);
}

// Adds at most one bundle. The cheap tests on the name come first, so that files are hashed only
// for entries whose name is in the inventory.
void examine_entry(const std::filesystem::path& folder, const std::filesystem::path& name, PluginFormat format,
    const std::vector<TrustedBundle>& trusted, const BundleScanContext& context, std::vector<FoundBundle>& found)
{
    std::string text = platform::path_display(name);
    if (!has_format_suffix(text, format)) return;
    std::vector<const TrustedBundle*> candidates;
    // The whole name is compared exactly, although the suffix test ignores case: "Foo.CLAP" gets
    // this far but does not match an inventory name "Foo.clap". The pointers refer into `trusted`,
    // which must stay unchanged while they are in use.
    for (const auto& bundle : trusted)
        if (bundle.bundle_name == text) candidates.push_back(&bundle);
    if (candidates.empty()) return;

    // Built from the listed name, not from `text`, where invalid code units have been replaced and
    // which might then name no real entry.
    const std::filesystem::path entry = folder / name;
    auto fingerprint = found_fingerprint(entry, context);
    if (!fingerprint) return;
    const TrustedBundle* match = nullptr;
    for (const auto* candidate : candidates) {
        if (candidate->fingerprint != *fingerprint) continue;
        if (match) return;  // two matches: which release this is stays unknown
        match = candidate;
    }
    if (!match) return;
    found.push_back({ entry, std::move(text), match->key, match->display_name, match->version, match->build,
        match->channel, format });
}

// Fields not set here, the scan limits among them, keep the values a new BundleScanContext has. A
// folder the user has not set stays empty and is replaced by the default when the scan runs.
BundleScanContext scan_context(const Services& services)
{
    // One snapshot for both the folders and the formats.
    Settings settings = settings_snapshot(services);
    FormatTargets targets = format_targets(settings, detected_hosts(services));
    BundleScanContext context;
    context.clap_dir = settings.clap.dir;
    context.vst3_dir = settings.vst3.dir;
    context.clap_enabled = targets.clap;
    context.vst3_enabled = targets.vst3;
    return context;
}

// Looks the product up again by key, so the release that gets staged comes from the manifest just
// fetched and not from the entry the caller holds.
Result<CatalogEntry> fresh_catalog_entry(const Services& services, const std::string& key)
{
    VerifiedManifest manifest = TRY(fetch_manifest_signed_in(services, ManifestChannel::All));
    for (auto& candidate : build_catalog(manifest.releases, {}, "windows", "x86_64"))
        if (candidate.key == key) return std::move(candidate);
    return std::unexpected(AppError::local("This product is no longer available to your account."));
}

}  // namespace

void scan_plugin_folder(const std::filesystem::path& folder, PluginFormat format,
    const std::vector<TrustedBundle>& trusted, const BundleScanContext& context, std::vector<FoundBundle>& found)
{
    auto names = platform::list_directory(folder);
    if (!names) return;
    std::uint64_t examined = 0;
    for (const auto& name : *names) {
        // Counts every listed name, whatever its suffix. With a limit of 2 the first two names are
        // examined and the third ends the loop; what was found until then is kept.
        if (examined++ >= context.max_folder_entries) break;
        examine_entry(folder, name, format, trusted, context, found);
    }
}

// Both formats may share one folder without a bundle being reported twice, because each pass takes
// only names with its own suffix.
std::vector<FoundBundle> discover_installed_bundles(
    const BundleScanContext& context, const std::vector<TrustedBundle>& trusted)
{
    std::vector<FoundBundle> found;
    if (context.clap_enabled)
        scan_plugin_folder(context.clap_dir.value_or(default_install_folder("Halvex Tessera.clap")), PluginFormat::Clap,
            trusted, context, found);
    if (context.vst3_enabled)
        scan_plugin_folder(context.vst3_dir.value_or(default_install_folder("Halvex Tessera.vst3")), PluginFormat::Vst3,
            trusted, context, found);
    std::stable_sort(found.begin(), found.end(),
        [](const FoundBundle& a, const FoundBundle& b) { return a.bundle_name < b.bundle_name; });
    return found;
}

std::vector<FoundBundle> without_recorded_bundles(
    std::vector<FoundBundle> found, const std::vector<InstalledRecord>& records)
{
    const bool ignore_case = platform::names_ignore_case();
    std::vector<std::string> recorded_keys;
    // The record paths are brought into comparable form once, before the filter runs, rather than
    // again for each found bundle. Where letter case counts, the list stays empty and the paths
    // are compared as they are.
    if (ignore_case)
        for (const auto& record : records)
            for (const auto& placed : record.placed)
                recorded_keys.push_back(canonicalize_or_parent(placed.installed));
    auto recorded = [&](const FoundBundle& bundle) {
        if (ignore_case)
            return std::ranges::find(recorded_keys, canonicalize_or_parent(bundle.path)) != recorded_keys.end();
        for (const auto& record : records)
            for (const auto& placed : record.placed)
                if (placed.installed == bundle.path) return true;
        return false;
    };
    std::erase_if(found, recorded);
    return found;
}

// The steps build on one another: the inventory needs the staged files, and the scan needs the
// inventory. fresh.offered is used for the staging, the inventory and the result, so all three
// speak of the same release.
Result<ExistingInstallation> find_existing_installation_with(
    const Services& services, const CatalogEntry& entry, const StageReleaseFunction& stage_release)
{
    CatalogEntry fresh = TRY(fresh_catalog_entry(services, entry.key));
    // Owns the stage folder: it goes when the search ends, however it ends.
    StagedRelease stage = TRY(stage_release(fresh.offered));
    // The same context serves the staged bundles and the plug-in folders, so both are
    // fingerprinted under the same limits.
    BundleScanContext context = scan_context(services);
    std::vector<TrustedBundle> trusted = TRY(trusted_inventory_items(
        bundle_names(stage), fresh.key, fresh.display_name, fresh.offered, stage.folder(), context));
    std::vector<FoundBundle> found = discover_installed_bundles(context, trusted);
    std::vector<InstalledRecord> records = TRY(load_installed_records(services.data_folder));
    return ExistingInstallation { fresh.offered, without_recorded_bundles(std::move(found), records) };
}

}  // namespace halvex
