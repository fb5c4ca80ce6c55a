#pragma once
// Copying a staged bundle next to its destination.

#include "base/io_error.hpp"

#include <filesystem>

namespace halvex {

// A file or folder tree into a new name; a link anywhere is refused. What
// was copied before a failure stays for the caller to delete.
IoResult<void> copy_tree_refusing_links(const std::filesystem::path& source, const std::filesystem::path& destination);

}  // namespace halvex
