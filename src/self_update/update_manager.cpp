/*
 * Chains the update's steps, each failure ending the run: fresh manifest, chosen release, access
 * token, checked download, installer start.
 */
#include "self_update/update_manager.hpp"

#include "self_update/installer.hpp"
#include "self_update/manager_release.hpp"
#include "services.hpp"
#include "sign_in/saved_sign_in.hpp"

namespace halvex {

Result<void> update_manager(const Services& services, const Release& row_release, DownloadProgress& progress)
{
    auto manifest = TRY(fetch_manifest_signed_in(services, ManifestChannel::All));
    Release installer = TRY(select_manager_installer(manifest.releases, row_release));
    auto staging_folder = services.data_folder / "staging";
    std::string token = TRY(load_access_token(services));
    // The URL, hash and size come from the release just picked, so the row's own copies are never
    // used.
    auto verified = TRY(download_verified_file(
        installer.url, token, installer.sha256, installer.size, staging_folder, services.config.origin, progress));
    return run_manager_installer(verified, installer.name, staging_folder);
}

}  // namespace halvex
