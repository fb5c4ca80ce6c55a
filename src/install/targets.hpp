#pragma once
// What an install places and where: the formats the settings and the
// detected hosts call for, the bundles of a stage, their folders, and the
// check that those folders are usable.

#include "archive/staging.hpp"
#include "base/error.hpp"
#include "daw/detected_host.hpp"
#include "local_state/installed_record.hpp"
#include "local_state/settings.hpp"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace halvex {

class Services;

struct FormatTargets {
    bool clap = false;
    bool vst3 = false;
    std::vector<std::string> hosts_without_clap;  // only with vst3_auto on

    bool operator==(const FormatTargets&) const = default;
};

FormatTargets format_targets(const Settings& settings, const std::vector<DetectedHost>& hosts);
// The formats `settings` call for, with a fresh host detection.
FormatTargets install_targets(const Settings& settings, const Services& services);

bool is_clap_bundle(std::string_view name);
bool is_vst3_bundle(std::string_view name);

// The stage's CLAP and VST3 bundles in stored order; a single copied file
// that is neither stands for itself.
std::vector<std::string> bundle_names(const StagedRelease& stage);
// The next bundle of the stage's names from `index` on (moved past it).
std::optional<std::string> next_bundle_name(const std::vector<std::string>& names, std::size_t& index);

std::vector<std::string> filter_enabled_formats(const std::vector<std::string>& names, const FormatTargets& targets);
AppError no_matching_formats_error();

std::filesystem::path format_folder_for_bundle(const Settings& settings, std::string_view bundle_name);

std::string sanitize_name_part(std::string_view text);
std::string side_folder_name(std::string_view display_name, std::string_view version);
// The side folder name must stay one plain folder inside the format folder.
Result<void> check_side_folder_name(std::string_view name);

std::filesystem::path bundle_destination(
    const std::optional<std::string>& side_folder, const Settings& settings, std::string_view bundle_name);
std::vector<std::filesystem::path> bundle_destinations(
    const std::vector<std::string>& names, const std::optional<std::string>& side_folder, const Settings& settings);

AppError not_absolute_error();
bool is_absolute_install_path(const std::filesystem::path& path);

Result<void> validate_install_folders(const std::vector<std::filesystem::path>& destinations,
    const std::vector<InstalledRecord>& records, const std::optional<InstalledRecord>& excluded);

// The comparison key of a path: canonical where it exists, lower case.
std::string canonicalize_or_parent(const std::filesystem::path& path);
// Whether one key is a leading part of the other, by whole components.
bool keys_overlap(std::string_view a, std::string_view b);

}  // namespace halvex
