/*
 * Picks the update in two steps: the catalog decides which version is on offer, then the release
 * list is searched for the installer of that version. Each way of finding nothing ends in the same
 * "gone" error.
 */
#include "self_update/manager_release.hpp"

#include "catalog/catalog.hpp"
#include "catalog/version_order.hpp"
#include "self_update/installer.hpp"

#include <algorithm>

namespace halvex {

Result<Release> select_manager_installer(const std::vector<Release>& releases, const Release& row_release)
{
    const auto gone = [] { return std::unexpected(AppError::local(manager_update_gone_message)); };
    auto catalog = build_catalog(releases, {}, manager_catalog_platform, manager_catalog_arch);
    auto entry = std::ranges::find(catalog, manager_product_key, &CatalogEntry::key);
    if (entry == catalog.end()) return gone();
    const std::string& version = entry->offered.version;
    auto release = std::ranges::find_if(releases, [&](const Release& r) {
        return r.version == version && r.card_id == manager_product_key && r.platform == row_release.platform
            && r.arch == row_release.arch && is_manager_installer_name(r.name);
    });
    if (release == releases.end()) return gone();
    // Strictly greater: with 1.0.5 running, an offered 1.0.5 is refused as well as an older one.
    if (compare_versions(release->version, running_manager_version) != std::strong_ordering::greater) return gone();
    return *release;
}

}  // namespace halvex
