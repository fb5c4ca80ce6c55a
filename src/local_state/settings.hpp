#pragma once
// The user's settings: which plug-in formats to install and where, kept in
// "settings.json" of the data folder.

#include "base/io_error.hpp"

#include <filesystem>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string_view>

namespace halvex {

struct FormatSettings {
    std::optional<std::filesystem::path> dir;  // chosen install folder
    bool enabled = false;

    bool operator==(const FormatSettings&) const = default;
};

struct Settings {
    FormatSettings clap { std::nullopt, true };
    FormatSettings vst3 { std::nullopt, false };
    bool vst3_auto = true;

    bool operator==(const Settings&) const = default;
};

// Nothing to load: no file, a folder or a link by that name.
std::optional<Settings> load_settings(const std::filesystem::path& data_folder);
// Never fails: what cannot be read takes its default.
Settings parse_settings(const std::filesystem::path& data_folder);
FormatSettings parse_format_settings(
    const nlohmann::json& value, const std::optional<std::filesystem::path>& fallback, bool default_enabled);
IoResult<void> save_settings(const std::filesystem::path& data_folder, const Settings& settings);
IoResult<nlohmann::json> format_settings_to_json(const FormatSettings& format);

// The folder a bundle goes to when the settings name none: the CLAP or VST3
// folder under Common Files, or "Halvex Manager" in the user's profile.
std::filesystem::path default_install_folder(std::string_view bundle_name);
// HALVEX_MANAGER_HOME when set (even to nothing), else the user's profile
// folder, else ".".
std::filesystem::path manager_home_folder();

// What an empty folder field of the settings stands for, and the home folder
// the hints shorten to "~/": read from the environment at the call.
struct DefaultFolders {
    std::filesystem::path clap;
    std::filesystem::path vst3;
    std::filesystem::path home;

    bool operator==(const DefaultFolders&) const = default;
};
DefaultFolders default_folders();

}  // namespace halvex
