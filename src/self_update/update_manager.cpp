/*
 * Chains the whole update: fetch the manifest, select the release, download it, run it. TRY ends
 * the chain at the first failure, so later steps never see a missing result.
 */
#include "self_update/update_manager.hpp"

#include "self_update/installer.hpp"
#include "self_update/manager_release.hpp"
#include "services/services.hpp"
#include "sign_in/saved_sign_in.hpp"

namespace halvex {

Result<Release> update_manager(const Services& services, const Release& row_release, DownloadProgress& progress,
    const std::function<void()>& installer_starts)
{
    auto manifest = TRY(fetch_manifest_signed_in(services, ManifestChannel::All));
    Release installer = TRY(select_manager_installer(manifest.releases, row_release));
    // Held until the installer has run from its copy.
    VerifiedCacheFile verified = TRY(download_release_file(services, installer, progress));
    // The callback may be empty. It is called before the run, which can block for up to 15
    // minutes.
    if (installer_starts) installer_starts();
    TRY(run_manager_installer(verified.path(), installer.name, services.data_folder / "staging"));
    return installer;
}

}  // namespace halvex
