#pragma once
// One entry per product for this computer's platform and architecture:
// the release it offers, all its versions, its installed copies and the
// action it offers. Pure: reads its arguments, works on copies.

#include "local_state/installed_record.hpp"
#include "manifest/release.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace halvex {

enum class OfferState : std::uint8_t {
    Install = 0,  // not installed
    Update = 1,  // the offered release is newer than the main copy
    UpToDate = 2,  // up to date, or nothing downloadable
};

struct CatalogEntry {
    Release offered;
    std::string key;
    std::string display_name;
    std::vector<Release> versions;  // newest first; installed versions without a release have no url
    std::vector<InstalledRecord> side_copies;  // newest first
    std::optional<InstalledRecord> main_copy;
    bool is_manager = false;
    OfferState offer = OfferState::Install;

    bool operator==(const CatalogEntry&) const = default;
};

// card_id, else the display name lower-cased.
std::string product_key(const Release& release);

// ASCII letters lower-cased, spaces and "_" turned into "-".
std::string normalize_target_word(std::string_view word);
// x86-64 aliases to "x86_64", arm64 to "aarch64"; others unchanged.
std::string canonical_arch(std::string_view word);
bool platform_matches(std::string_view release_platform, std::string_view current_platform);
bool arch_matches(const Release& release, std::string_view current_platform, std::string_view current_arch);

// Lower-cased (full Unicode) byte order, a proper prefix first.
bool name_less_ignoring_case(std::string_view a, std::string_view b);

// The record a copy of `release` of the product `entry` starts from: key,
// name, version, channel and build; nothing placed yet. The catalog reads a
// record back into a release the same way, for an installed version the
// manifest no longer lists.
InstalledRecord installed_record_of(const CatalogEntry& entry, const Release& release);

std::vector<CatalogEntry> build_catalog(const std::vector<Release>& releases,
    const std::vector<InstalledRecord>& records, std::string_view platform, std::string_view arch);

}  // namespace halvex
