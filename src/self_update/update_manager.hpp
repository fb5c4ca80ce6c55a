#pragma once
// The Manager's own update, run by the operation task on the Manager's row:
// a fresh verified manifest, the installer picked again from it, downloaded,
// verified and run.

#include "base/error.hpp"
#include "downloads/partial.hpp"
#include "manifest/release.hpp"

#include <functional>

namespace halvex {

class Services;

// Blocks the calling worker for as long as the installer's wait lasts.
// `installer_starts` is called once the download is verified, before the
// installer runs: from then on there are no bytes to count. Gives the release
// whose installer ran to its successful end.
Result<Release> update_manager(const Services& services, const Release& row_release, DownloadProgress& progress,
    const std::function<void()>& installer_starts);

}  // namespace halvex
