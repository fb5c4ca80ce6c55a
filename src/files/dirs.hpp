#pragma once
// Creating folders with their missing ancestors, and removing whole trees.

#include "base/io_error.hpp"

#include <filesystem>

namespace halvex {

// Creates the folder and every missing ancestor; an existing folder is fine,
// also one that another process creates at the same moment.
IoResult<void> create_dir_with_existing_ancestor(const std::filesystem::path& folder);
// The same, its failure saying which folder: "Could not create the folder {}: {}".
IoResult<void> create_dir_naming_failure(const std::filesystem::path& folder);

// Removes a file, a link (never its target) or a folder with everything in
// it; links inside are deleted as entries, read-only files too. A missing
// path is success.
IoResult<void> remove_path(const std::filesystem::path& path);

}  // namespace halvex
