#pragma once
// The Manager's own update, run by the operation task on the Manager's row:
// a fresh verified manifest, the installer picked again from it, downloaded,
// verified and run.

#include "downloads/partial.hpp"
#include "error.hpp"
#include "manifest/release.hpp"

namespace halvex {

class Services;

// Blocks the calling worker for as long as the installer's wait lasts.
Result<void> update_manager(const Services& services, const Release& row_release, DownloadProgress& progress);

}  // namespace halvex
