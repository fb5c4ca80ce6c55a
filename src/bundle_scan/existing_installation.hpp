#pragma once
// What a search for an existing installation finds.

#include "manifest/release.hpp"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace halvex {

enum class PluginFormat : std::uint8_t {
    Clap = 0,
    Vst3 = 1,
};

struct FoundBundle {
    std::filesystem::path path;
    std::string bundle_name;
    std::string key;
    std::string display_name;
    std::string version;
    std::string build;
    std::string channel;
    PluginFormat format = PluginFormat::Clap;

    bool operator==(const FoundBundle&) const = default;
};

struct ExistingInstallation {
    Release release;
    std::vector<FoundBundle> bundles;  // sorted by bundle_name

    bool operator==(const ExistingInstallation&) const = default;
};

}  // namespace halvex
