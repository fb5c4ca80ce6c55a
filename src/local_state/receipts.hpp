#pragma once
// "last-install.json": the receipt of the last change to installed bundles.

#include "base/io_error.hpp"
#include "local_state/installed_record.hpp"

#include <filesystem>
#include <vector>

namespace halvex {

// `previousRegistry` is installed.json as read now, so the caller's order of
// writes decides whether it holds the registry before or after the change.
IoResult<void> write_last_install(const std::filesystem::path& data_folder, const std::vector<PlacedBundle>& placed);

}  // namespace halvex
