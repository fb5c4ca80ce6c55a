#pragma once
// One installed copy of a product and the bundles it placed: plain values,
// shared by the records files, the installer and the catalog.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace halvex {

struct PlacedBundle {
    std::filesystem::path installed; // bundle folder or file in a plug-in folder
    std::optional<std::filesystem::path> backup; // sibling holding what the install replaced

    bool operator==(const PlacedBundle&) const = default;
};

struct InstalledRecord {
    std::string key; // product key of the catalog
    std::string name; // display name at install time
    std::string version;
    std::string channel; // "stable" when the file has none
    std::string build; // empty when the file has none
    std::vector<PlacedBundle> placed;
    std::optional<std::string> previous_version;
    bool side = false; // side-by-side copy of one version

    bool operator==(const InstalledRecord&) const = default;
};

} // namespace halvex
