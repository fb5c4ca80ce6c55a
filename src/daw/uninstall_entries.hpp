#pragma once
// Programs registered under the Uninstall keys of the registry.

#include "daw/metadata.hpp"
#include "platform/registry_keys.hpp"

#include <optional>
#include <string>
#include <vector>

namespace halvex {

struct UninstallEntry {
    std::optional<std::string> install_location;
    std::vector<HostInstall> installs;  // at most two
};

inline constexpr std::uint32_t max_subkeys = 4096;
inline constexpr std::size_t subkey_name_units = 512;

// A string value of 1 to 16384 bytes, trimmed; nullopt for anything else.
std::optional<std::string> read_registry_string(platform::RegistryKey& key, const std::u16string& value_name);
// The entries of one opened Uninstall key, in enumeration order.
std::vector<UninstallEntry> read_uninstall_entries(platform::RegistryKey& key);
// Both views of HKLM and HKCU.
std::vector<UninstallEntry> uninstall_entries();

}  // namespace halvex
