// libFuzzer target: the manifest payload (JSON text) and the catalog made from
// its releases. Every accepted release meets the release rules; the catalog
// made twice from the same input is the same, each product's versions come
// newest first, once each, and every release for the platform lands in it.

#include "catalog/catalog.hpp"
#include "catalog/version_order.hpp"
#include "fuzz/properties.hpp"
#include "manifest/manifest.hpp"
#include "text/json.hpp"
#include "website/website_origin.hpp"

#include <algorithm>
#include <nlohmann/json.hpp>
#include <set>
#include <utility>

namespace {

using namespace halvex;
using fuzz::require;

constexpr std::string_view origin = "https://www.halvex.example";
// The seeds' issuedAt: 2026-01-01T00:00:00Z.
constexpr std::int64_t now_ms = 1'767'225'600'000;

// Checks again, on the finished release, what the reader must have enforced. Platform,
// architecture and display name are left free here.
void check_release(const Release& r)
{
    require(is_lower_hex(r.id, 36, true) && is_lower_hex(r.sha256, 64, false), "ids and digests are lower hex");
    require(is_plain_file_name(r.name), "a release name is a plain file name");
    require(same_origin(r.url, origin), "a release URL has the website's origin");
    require(!r.version.empty() && !r.build.empty() && !r.channel.empty(), "the required texts are there");
}

// Some products installed: at a released version, at one no release offers,
// as a side copy.
std::vector<InstalledRecord> installed_from(const std::vector<Release>& releases)
{
    std::vector<InstalledRecord> records;
    // Takes every second release. Index 0 gives a side copy at the released version, 2 a main copy
    // with ".1" added, 4 a main copy at the released version and 6 a side copy with ".1". Releases
    // of one product can give several records with the same key.
    for (std::size_t i = 0; i < releases.size(); i += 2) {
        InstalledRecord record;
        record.key = product_key(releases[i]);
        record.name = releases[i].display_name;
        record.version = i % 4 == 0 ? releases[i].version : releases[i].version + ".1";
        record.side = i % 3 == 0;
        records.push_back(std::move(record));
    }
    return records;
}

void check_entry(const CatalogEntry& entry)
{
    require(!entry.versions.empty(), "an entry has a version");
    // Starting at 1 compares neighbours only and lets a single version pass. Equal rank is
    // allowed, since different texts may compare as equal; the set below catches a repeated text.
    for (std::size_t i = 1; i < entry.versions.size(); ++i)
        require(compare_versions(entry.versions[i - 1].version, entry.versions[i].version) >= 0,
            "versions come newest first");
    for (std::size_t i = 1; i < entry.side_copies.size(); ++i)
        require(compare_versions(entry.side_copies[i - 1].version, entry.side_copies[i].version) >= 0,
            "side copies come newest first");
    std::set<std::string> texts;
    for (const Release& r : entry.versions)
        require(texts.insert(r.version).second, "each version text once");
    require(std::find(entry.versions.begin(), entry.versions.end(), entry.offered) != entry.versions.end(),
        "the offered release is one of the versions");
    // A version without a URL cannot be downloaded, so it must not be offered as an install or
    // update. With a URL but no main copy the offer must be an install, even when side copies
    // exist.
    if (entry.offered.url.empty()) require(entry.offer == OfferState::UpToDate, "nothing to download is up to date");
    if (!entry.offered.url.empty() && !entry.main_copy)
        require(entry.offer == OfferState::Install, "not installed offers an install");
}

void check_catalog(const std::vector<Release>& releases, std::string_view platform, std::string_view arch)
{
    auto records = installed_from(releases);
    auto catalog = build_catalog(releases, records, platform, arch);
    // Compares the entire result, order included, so any dependence on something other than the
    // input shows up.
    require(catalog == build_catalog(releases, records, platform, arch), "the catalog is the same twice");
    for (const CatalogEntry& entry : catalog)
        check_entry(entry);
    for (const Release& r : releases) {
        if (!platform_matches(r.platform, platform) || !arch_matches(r, platform, arch)) continue;
        // Zero matches would mean a lost release, two a product split over several entries.
        // Matching goes by version text, so two releases of one product that are both "1.2.0" may
        // share one listed version.
        auto entries = std::count_if(catalog.begin(), catalog.end(), [&](const CatalogEntry& e) {
            return e.key == product_key(r) && std::any_of(e.versions.begin(), e.versions.end(), [&](const Release& v) {
                return v.version == r.version;
            });
        });
        require(entries == 1, "every release for the platform is in its product's entry");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    auto payload = parse_json(fuzz::as_text(data, size));
    // Text that is not JSON is an ordinary refusal, not a finding.
    if (!payload) return 0;
    // The payload is passed without a move because its release list is counted again below.
    auto manifest = read_manifest_payload(*payload, origin, now_ms);
    if (!manifest) {
        require(manifest.error().kind == ErrorKind::Catalog && !manifest.error().message.empty(),
            "a refused payload says why, as a catalog error");
        return 0;
    }
    const auto* listed = payload->contains("releases") ? &(*payload)["releases"] : nullptr;
    // A bad release has to refuse the whole payload: five listed and four read would fail here. A
    // missing list counts as zero.
    require(manifest->releases.size() == (listed ? listed->size() : 0), "every listed release is read");
    for (const Release& r : manifest->releases)
        check_release(r);

    // Fixed targets, with the 64-bit x86 name spelled in two ways to exercise the architecture
    // matching.
    std::vector<std::pair<std::string, std::string>> targets { { "linux", "x86_64" }, { "windows", "x86-64" },
        { "macos", "arm64" } };
    // The first release's own platform and architecture also serve as a target, so spellings made
    // up by the fuzzer reach both sides of the matching.
    if (!manifest->releases.empty()) targets.emplace_back(manifest->releases[0].platform, manifest->releases[0].arch);
    for (const auto& [platform, arch] : targets)
        check_catalog(manifest->releases, platform, arch);
    return 0;
}
