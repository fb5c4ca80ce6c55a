#pragma once
// One installed copy of a product, as the records of the data folder keep it.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace halvex {

struct PlacedBundle {
    std::filesystem::path installed;  // bundle folder or file in a plug-in folder
    std::optional<std::filesystem::path> backup;  // what the install replaced there

    bool operator==(const PlacedBundle&) const = default;
};

struct InstalledRecord {
    std::string key;
    std::string name;
    std::string version;
    std::string channel = "stable";
    std::string build;
    std::vector<PlacedBundle> placed;
    std::optional<std::string> previous_version;
    bool side = false;  // a side-by-side copy of one version in its own folder

    bool operator==(const InstalledRecord&) const = default;
};

}  // namespace halvex
