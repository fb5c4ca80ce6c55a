#pragma once
// Whole-file writes that a crash cannot leave half done.

#include "base/io_error.hpp"

#include <filesystem>
#include <string_view>

namespace halvex {

// Writes the bytes to the "atomic-tmp" sibling of the target, flushes it and
// moves it over the target with a write-through replace. The target keeps
// its old bytes until the replace succeeds; a failed write leaves the sibling,
// which the next write truncates and reuses.
IoResult<void> write_file_atomic(const std::filesystem::path& target, std::string_view bytes);

// Moves a file or folder over the target with write-through (same volume).
IoResult<void> replace_file(const std::filesystem::path& from, const std::filesystem::path& to);

}  // namespace halvex
