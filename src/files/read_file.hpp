#pragma once
#include <filesystem>
#include <string>

#include "platform/io_error.hpp"

namespace halvex {

// The whole file as bytes.
IoResult<std::string> read_whole_file(const std::filesystem::path& path);

}  // namespace halvex
