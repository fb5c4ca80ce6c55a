#pragma once
// Whether a plug-in bundle is held open by another program (a DAW host).

#include "base/io_error.hpp"

#include <filesystem>
#include <optional>
#include <string>

namespace halvex {

// Absent when the path is free to move (or missing, or cannot be inspected);
// the reason to show when another program holds it open; the I/O error when
// the probe failed for any other reason (read-only, access denied, gone),
// which no waiting will mend.
IoResult<std::optional<std::string>> in_use_reason(const std::filesystem::path& path);

}  // namespace halvex
