#pragma once
#include "base/io_error.hpp"

#include <filesystem>
#include <string>

namespace halvex {

// The whole file as bytes.
IoResult<std::string> read_whole_file(const std::filesystem::path& path);

}  // namespace halvex
