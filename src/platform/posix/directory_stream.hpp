#pragma once
// Reading an open directory stream, for the listings that open it their own
// way (by path, or from a descriptor opened without following links).

#include "base/io_error.hpp"

#include <dirent.h>
#include <filesystem>
#include <vector>

namespace halvex::platform::posix {

// Every name in the stream but "." and "..", in the order the system gives
// them. Closes the stream, whatever happens.
IoResult<std::vector<std::filesystem::path>> read_directory_names(DIR* dir);

}  // namespace halvex::platform::posix
