#pragma once
// The verified releases of the manifest: plain values every later stage
// (catalog, downloads, self-update, existing-installation search) starts from.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace halvex {

enum class ManifestChannel : std::uint8_t {
    Stable = 0,
    Alpha = 1,
    Beta = 2,
    All = 3,
};

struct Release {
    std::optional<std::uint64_t> size;
    std::string id;
    std::string name;  // plain file name of the release file
    std::string sha256;
    std::string url;
    std::string version;
    std::string build;
    std::string display_name;
    std::string platform;
    std::string arch;
    std::string card_id;
    std::string channel;

    bool operator==(const Release&) const = default;
};

struct VerifiedManifest {
    std::vector<Release> releases;  // manifest order
    bool tester = false;

    bool operator==(const VerifiedManifest&) const = default;
};

}  // namespace halvex
