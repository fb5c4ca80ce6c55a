#pragma once
// Fingerprints of plug-in bundles: every file of a bundle with its path
// relative to the bundle and its SHA-256, computed under fixed limits, and
// the trusted inventory built from the bundles of a verified release.

#include "base/error.hpp"
#include "crypto/sha256.hpp"
#include "manifest/release.hpp"

#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace halvex {

struct BundleMember {
    std::filesystem::path relative_path;  // empty for a bundle that is one file
    crypto::Sha256Digest sha256 {};

    // Paths compare component by component, each by its code units, case
    // included; sizes, times and attributes are no part of a fingerprint.
    bool operator==(const BundleMember&) const = default;
};

// Ordered by relative path in the platform's path order (component by
// component, so "a/b" comes before "a-b"), no two members of equal path.
using Fingerprint = std::vector<BundleMember>;

struct TrustedBundle {
    std::string key;
    std::string display_name;
    std::string version;
    std::string build;
    std::string channel;
    std::string bundle_name;  // as named in the stage folder, e.g. "Synth.vst3"
    Fingerprint fingerprint;  // never empty
};

inline constexpr std::uint64_t mib = 1024 * 1024;

struct BundleScanContext {
    std::optional<std::filesystem::path> clap_dir;
    std::optional<std::filesystem::path> vst3_dir;
    std::uint64_t max_folder_entries = 512;  // examined in one plug-in folder
    std::uint64_t max_bundle_entries = 4096;  // folders and files of one bundle
    std::uint64_t max_member_bytes = 512 * mib;  // one file of a bundle
    std::uint64_t max_bundle_bytes = 2048 * mib;  // all files of one bundle
    std::uint64_t max_bundle_depth = 16;  // folders below a bundle root
    bool clap_enabled = false;
    bool vst3_enabled = false;
};

using BundleMemberMap = std::map<std::filesystem::path, crypto::Sha256Digest>;

// Errors of fingerprinting are I/O errors, a refused bundle InvalidData; the
// search decides what they mean.

// Walks `folder` (at `depth` below `root`) and every folder inside it,
// adding each file's digest under its path relative to `root`.
IoResult<void> walk_bundle(const std::filesystem::path& root, const std::filesystem::path& folder, std::uint64_t depth,
    const BundleScanContext& context, BundleMemberMap& members, std::uint64_t& total_bytes, std::uint64_t& entry_count);

// Streams one file through SHA-256; more than `cap` bytes is an error.
IoResult<crypto::Sha256Digest> hash_bundle_member(const std::filesystem::path& path, std::uint64_t cap);

// The fingerprint of a bundle that is a folder (possibly without files) or
// a single file; a link is refused.
IoResult<Fingerprint> fingerprint_trusted_root(const std::filesystem::path& root, const BundleScanContext& context);

// One trusted bundle per name, in the order of the names, from the stage
// folder of the release; the first failure ends the list.
Result<std::vector<TrustedBundle>> trusted_inventory_items(const std::vector<std::string>& bundle_names,
    const std::string& key, const std::string& display_name, const Release& release,
    const std::filesystem::path& stage_folder, const BundleScanContext& context);

}  // namespace halvex
