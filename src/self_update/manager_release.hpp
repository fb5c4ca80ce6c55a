#pragma once
// Which published release is the Manager's installer for the row the user
// chose: picked afresh from a verified manifest, never taken from the row.

#include "base/error.hpp"
#include "manifest/release.hpp"

#include <string_view>
#include <vector>

namespace halvex {

inline constexpr std::string_view running_manager_version = "1.0.5";
inline constexpr std::string_view manager_product_key = "manager";
// The catalog the Manager's installer is picked from: the installer is a
// Windows program whatever system runs this copy.
inline constexpr std::string_view manager_catalog_platform = "windows";
inline constexpr std::string_view manager_catalog_arch = "x86_64";

inline constexpr const char* manager_update_gone_message
    = "The Manager update is no longer available. Check for updates again.";

// The "manager" entry's offered version, then the first release in manifest
// order of that version, card id "manager", the row release's platform and
// arch byte for byte and an installer file name; it must be newer than the
// running Manager. Kind 7, empty code.
Result<Release> select_manager_installer(const std::vector<Release>& releases, const Release& row_release);

}  // namespace halvex
