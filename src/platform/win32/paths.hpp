#pragma once
// Path forms for the W calls.

#include "base/io_error.hpp"

#include <filesystem>
#include <string>

namespace halvex::platform {

// The absolute "\\?\" form of a path, NUL-terminated, for the system's move
// calls: made absolute with the system's full-path rules first.
IoResult<std::wstring> verbatim_wide_path(const std::filesystem::path& path);

}  // namespace halvex::platform
