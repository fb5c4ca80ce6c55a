#pragma once
// Whether a plug-in bundle is held open by another program (a DAW host).

#include <filesystem>
#include <optional>
#include <string>

namespace halvex {

// Absent when the path is free to move (or missing, or cannot be inspected);
// otherwise the reason to show.
std::optional<std::string> in_use_reason(const std::filesystem::path& path);

}  // namespace halvex
