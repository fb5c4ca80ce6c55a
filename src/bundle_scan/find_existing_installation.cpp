// The search as the task runs it: the offered release downloaded, verified
// and staged for real, with no progress reported.

#include "bundle_scan/existing_installation.hpp"
#include "downloads/partial.hpp"

namespace halvex {

Result<ExistingInstallation> find_existing_installation(const Services& services, const CatalogEntry& entry)
{
    return find_existing_installation_with(services, entry, [&services](const Release& release) {
        return fetch_and_stage_release(services, release, ignore_download_progress());
    });
}

}  // namespace halvex
