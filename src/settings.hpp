#pragma once
// The user's settings: which plug-in formats to install and where.

#include <filesystem>
#include <optional>

namespace halvex {

struct FormatSettings {
    std::optional<std::filesystem::path> dir;  // chosen install folder
    bool enabled = false;

    bool operator==(const FormatSettings&) const = default;
};

struct Settings {
    FormatSettings clap{std::nullopt, true};
    FormatSettings vst3{std::nullopt, false};
    bool vst3_auto = true;

    bool operator==(const Settings&) const = default;
};

}  // namespace halvex
