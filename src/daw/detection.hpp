#pragma once
// Which DAW hosts are installed, and whether each loads CLAP: registry
// entries of installed programs and the usual program folders, compared
// with a built-in table of hosts. Only reads; runs afresh on every call.

#include "daw/detected_host.hpp"
#include "daw/metadata.hpp"
#include "daw/uninstall_entries.hpp"

#include <array>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace halvex {

class Services;

struct HostDefinition {
    std::string_view display_name;
    std::string_view match_key;
    // CLAP from this (major, minor) on; (0, 0) every version; none: never.
    std::optional<std::pair<std::uint32_t, std::uint32_t>> clap_since;
};

const std::array<HostDefinition, 29>& host_table();

inline constexpr std::size_t max_walk_entries = 4096;
inline constexpr int max_walk_depth = 3;

std::vector<DetectedHost> detected_hosts(const Services& services);
std::vector<DetectedHost> detect_hosts();

std::vector<HostInstall> scan_host_folders(
    const std::vector<std::filesystem::path>& candidate_folders, const std::vector<UninstallEntry>& entries);
// The version of a program's folder name when that folder and the name
// belong to the same host.
std::optional<HostVersion> match_host_name(const std::filesystem::path& program, std::string_view name);
// The hosts of the table that the installs name, in table order.
std::vector<DetectedHost> hosts_from_installs(const std::vector<HostInstall>& installs);

}  // namespace halvex
