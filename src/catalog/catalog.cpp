/*
 * Groups the releases that fit this computer and the installed records into one product per key,
 * then turns each product into an entry with its versions, copies and offer. build_catalog filters
 * and groups, entry_of sorts a product's versions and picks the offered one, and build_catalog
 * finally orders the entries by lower-cased name. Platform and architecture words are normalized
 * before they are compared, so "X86_64" and "x64" meet. Records are held by pointer while
 * grouping, so the caller's vector must stay unchanged until build_catalog returns.
 */
#include "catalog/catalog.hpp"

#include "catalog/version_order.hpp"
#include "text/lower_case.hpp"

#include <algorithm>
#include <numeric>
#include <unordered_map>

namespace halvex {
namespace {

bool is_any_of(std::string_view word, std::initializer_list<std::string_view> words)
{
    return std::find(words.begin(), words.end(), word) != words.end();
}

bool starts_with_any_of(std::string_view word, std::initializer_list<std::string_view> prefixes)
{
    return std::any_of(prefixes.begin(), prefixes.end(), [&](std::string_view p) { return word.starts_with(p); });
}

bool is_mac(std::string_view normalized_platform)
{
    return is_any_of(normalized_platform, { "mac", "osx", "macos", "darwin" });
}

// The architecture a normalized platform word ends in, if any.
std::optional<std::string_view> platform_arch_suffix(std::string_view normalized_platform)
{
    // Normalization has turned "_" into "-", so "Windows_x86_64" arrives as "windows-x86-64" and
    // matches here.
    for (std::string_view suffix : { "-x86-64", "-x64", "-amd64" }) {
        if (normalized_platform.ends_with(suffix)) return "x86_64";
    }
    for (std::string_view suffix : { "-aarch64", "-arm64" }) {
        if (normalized_platform.ends_with(suffix)) return "aarch64";
    }
    return std::nullopt;
}

// Whether `later` replaces `held`, a release of the same version text.
bool preferred_over(const Release& later, const Release& held, std::string_view current_arch)
{
    // A rule decides only when the two releases differ in it, so a stable universal build beats a
    // native beta. A tie on all four rules gives false, and the release met first stays.
    bool later_stable = later.channel == "stable";
    bool held_stable = held.channel == "stable";
    if (later_stable != held_stable) return later_stable;
    bool later_native = canonical_arch(later.arch) == current_arch;
    bool held_native = canonical_arch(held.arch) == current_arch;
    if (later_native != held_native) return later_native;
    if (later.channel != held.channel) return later.channel < held.channel;
    return later.platform < held.platform;
}

void sort_newest_first(std::vector<Release>& versions)
{
    // Versions that compare equal but differ in text, such as "1.0" and "1.0.0", keep the order
    // they came in.
    std::stable_sort(versions.begin(), versions.end(),
        [](const Release& a, const Release& b) { return compare_versions(a.version, b.version) > 0; });
}

// The url stays empty, which keeps entry_of from treating such a version as a download.
Release release_from_record(const InstalledRecord& record)
{
    Release r;
    r.version = record.version;
    r.build = record.build;
    r.channel = record.channel;
    r.display_name = record.name;
    r.card_id = record.key;
    return r;
}

}  // namespace

InstalledRecord installed_record_of(const CatalogEntry& entry, const Release& release)
{
    InstalledRecord record;
    // Key and name come from the entry, so a copy of an older release carries the product's
    // present display name.
    record.key = entry.key;
    record.name = entry.display_name;
    record.version = release.version;
    record.channel = release.channel;
    record.build = release.build;
    return record;
}

namespace {

struct Product {
    std::string key;
    std::vector<Release> versions;
    // Version text to position in versions. It holds while versions is only appended to or
    // replaced in place, and no longer once entry_of moves and sorts them.
    std::unordered_map<std::string, std::size_t> version_index;
    std::vector<const InstalledRecord*> records;
};

// Moves key and versions out of the product, so it can run only once for each.
CatalogEntry entry_of(Product& product)
{
    CatalogEntry entry;
    entry.key = std::move(product.key);
    entry.versions = std::move(product.versions);
    sort_newest_first(entry.versions);

    // The first record that is not a side copy becomes the main copy; further ones are dropped, so
    // the order of the records matters.
    for (const InstalledRecord* record : product.records) {
        if (record->side)
            entry.side_copies.push_back(*record);
        else if (!entry.main_copy)
            entry.main_copy = *record;
    }
    std::stable_sort(entry.side_copies.begin(), entry.side_copies.end(),
        [](const InstalledRecord& a, const InstalledRecord& b) { return compare_versions(a.version, b.version) > 0; });

    bool added = false;
    auto add_missing = [&](const InstalledRecord& record) {
        // Compares text, not version order: an installed "1.0" is added even when "1.0.0" is
        // listed. A version held by both the main and a side copy is added once.
        bool known = std::any_of(entry.versions.begin(), entry.versions.end(),
            [&](const Release& r) { return r.version == record.version; });
        if (known) return;
        entry.versions.push_back(release_from_record(record));
        added = true;
    };
    if (entry.main_copy) add_missing(*entry.main_copy);
    for (const InstalledRecord& side : entry.side_copies)
        add_missing(side);
    if (added) sort_newest_first(entry.versions);

    auto has_url = [](const Release& r) { return !r.url.empty(); };
    // The list is newest first, so the first match is the newest. With 2.0 in "beta" and 1.5 in
    // "stable", both with a url, 1.5 is offered.
    auto offered = std::find_if(entry.versions.begin(), entry.versions.end(),
        [&](const Release& r) { return r.channel == "stable" && has_url(r); });
    if (offered == entry.versions.end()) offered = std::find_if(entry.versions.begin(), entry.versions.end(), has_url);
    // Nothing can be downloaded, so the newest version stands in. The list has at least one
    // element, because a product is created by a release or a record and both leave a version
    // here.
    if (offered == entry.versions.end()) offered = entry.versions.begin();
    entry.offered = *offered;
    entry.display_name = entry.offered.display_name;

    // The url is tested first, so a product without a download never shows Install, even with side
    // copies alone. An installed 2.0 against an offered 1.5 ends as UpToDate, not as a downgrade.
    if (entry.offered.url.empty())
        entry.offer = OfferState::UpToDate;
    else if (!entry.main_copy)
        entry.offer = OfferState::Install;
    else if (compare_versions(entry.offered.version, entry.main_copy->version) > 0)
        entry.offer = OfferState::Update;
    else
        entry.offer = OfferState::UpToDate;
    entry.is_manager = false;
    return entry;
}

}  // namespace

std::string product_key(const Release& release)
{
    // Installed records join a product by comparing their key with this text exactly.
    if (!release.card_id.empty()) return release.card_id;
    return unicode_lower(release.display_name);
}

std::string normalize_target_word(std::string_view word)
{
    std::string out(word);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        else if (c == ' ' || c == '_')
            c = '-';
    }
    return out;
}

std::string canonical_arch(std::string_view word)
{
    std::string normalized = normalize_target_word(word);
    // The aliases are spelled as normalization leaves them: "x86_64" has become "x86-64" here and
    // gets its underscore back, so a canonical word maps to itself.
    if (is_any_of(normalized, { "x86-64", "amd64", "x64" })) return "x86_64";
    if (normalized == "arm64") return "aarch64";
    return normalized;
}

bool platform_matches(std::string_view release_platform, std::string_view current_platform)
{
    std::string release = normalize_target_word(release_platform);
    std::string current = normalize_target_word(current_platform);
    // The short forms "win" and "mac" count only for the current platform, not for a release. The
    // "-" in the prefix admits "windows-x64" but not "windowsphone"; an unknown current platform
    // matches nothing.
    if (is_any_of(current, { "win", "windows" })) return release == "windows" || release.starts_with("windows-");
    if (is_mac(current))
        return is_any_of(release, { "osx", "macos", "darwin" })
            || starts_with_any_of(release, { "osx-", "macos-", "darwin-" });
    if (current == "linux") return release == "linux" || release.starts_with("linux-");
    return false;
}

bool arch_matches(const Release& release, std::string_view current_platform, std::string_view current_arch)
{
    std::string platform = normalize_target_word(release.platform);
    // A universal build skips the architecture comparison, so its platform word must itself name a
    // universal macOS target.
    if (normalize_target_word(release.arch) == "universal") {
        return is_mac(normalize_target_word(current_platform))
            && is_any_of(platform, { "osx-universal", "macos-universal", "darwin-universal" });
    }
    std::string current = canonical_arch(current_arch);
    std::string wanted = canonical_arch(release.arch);
    if (current != wanted || (wanted != "x86_64" && wanted != "aarch64")) return false;
    // A platform word may repeat the architecture but not contradict it: "windows-arm64" with arch
    // "x64" is refused, plain "windows" passes.
    auto suffix = platform_arch_suffix(platform);
    return !suffix || *suffix == wanted;
}

bool name_less_ignoring_case(std::string_view a, std::string_view b)
{
    return unicode_lower(a) < unicode_lower(b);
}

std::vector<CatalogEntry> build_catalog(const std::vector<Release>& releases,
    const std::vector<InstalledRecord>& records, std::string_view platform, std::string_view arch)
{
    std::string current_arch = canonical_arch(arch);
    std::vector<Product> products;
    std::unordered_map<std::string, std::size_t> product_index;
    // The reference points into products and is void after the next call that adds a product, so
    // use it up before calling again. The index copies the key before the key is moved into the
    // product.
    auto product_for = [&](std::string key) -> Product& {
        auto [it, inserted] = product_index.try_emplace(key, products.size());
        if (inserted) products.push_back(Product { std::move(key), {}, {}, {} });
        return products[it->second];
    };

    for (const Release& release : releases) {
        if (!platform_matches(release.platform, platform) || !arch_matches(release, platform, arch)) continue;
        Product& product = product_for(product_key(release));
        // The size before the push is the position the new release will get. A known version text
        // is replaced in place, which keeps the other positions valid.
        auto [it, inserted] = product.version_index.try_emplace(release.version, product.versions.size());
        if (inserted)
            product.versions.push_back(release);
        else if (preferred_over(release, product.versions[it->second], current_arch))
            product.versions[it->second] = release;
    }
    // Records are not filtered by platform, so an installed product without any fitting release
    // still gets an entry.
    for (const InstalledRecord& record : records)
        product_for(record.key).records.push_back(&record);

    std::vector<CatalogEntry> entries;
    entries.reserve(products.size());
    for (Product& product : products)
        entries.push_back(entry_of(product));

    // Lower-case each name once, not per comparison.
    std::vector<std::string> names;
    names.reserve(entries.size());
    for (const CatalogEntry& e : entries)
        names.push_back(unicode_lower(e.display_name));
    std::vector<std::size_t> order(entries.size());
    std::iota(order.begin(), order.end(), 0);
    // Sorts positions instead of the large entries; names "b", "a" give the order 1, 0. Equal
    // names keep the order in which their products first appeared.
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return names[a] < names[b]; });

    std::vector<CatalogEntry> sorted;
    sorted.reserve(entries.size());
    // Each position occurs once in order, so no entry is moved from twice.
    for (std::size_t i : order)
        sorted.push_back(std::move(entries[i]));
    return sorted;
}

}  // namespace halvex
