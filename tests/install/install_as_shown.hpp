#pragma once
// Installs as a window asks for them, with the settings of the services as
// they are when the install begins: one that showed a given copy, and one
// whose list shows installed.json as it stands (what the tests ask for
// wherever they are not about a stale list).

#include "install/install.hpp"
#include "install/targets.hpp"
#include "local_state/registry.hpp"
#include "local_state/settings.hpp"
#include "services/services.hpp"

#include <optional>

namespace halvex::test {

// `fetch_or_progress`: a FetchAndStageRelease, or the DownloadProgress of a
// download from the website.
template <typename FetchOrProgress>
Result<InstalledRecord> install_showing(const Services& services, const CatalogEntry& entry, const Release& release,
    bool side_by_side, const std::optional<InstalledRecord>& shown, FetchOrProgress&& fetch_or_progress)
{
    Settings settings = settings_snapshot(services);
    FormatTargets targets = install_targets(settings, services);
    return install_release(services,
        { .entry = entry,
            .release = release,
            .side_by_side = side_by_side,
            .shown_copy = shown,
            .settings = settings,
            .targets = targets },
        fetch_or_progress);
}

template <typename FetchOrProgress>
Result<InstalledRecord> install_as_shown(const Services& services, const CatalogEntry& entry, const Release& release,
    bool side_by_side, FetchOrProgress&& fetch_or_progress)
{
    std::optional<InstalledRecord> shown;
    if (auto records = read_installed_records(services.data_folder))
        if (const auto* found = find_installed_record(*records, entry.key, side_by_side, release.version))
            shown = *found;
    return install_showing(services, entry, release, side_by_side, shown, fetch_or_progress);
}

}  // namespace halvex::test
