#pragma once
// Unpacking one verified release file (zip, tar.gz or tar) into an empty
// folder under the extraction limits.

#include "archive/entries.hpp"

#include <cstddef>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace halvex {

enum class ArchiveFormat { Zip, TarGz, Tar };

// The format by the first bytes of a file (at most 512 of them).
std::optional<ArchiveFormat> sniff_archive_format(std::span<const std::byte> head);

// Unpacks `archive` into `destination` (created when missing, must be empty)
// and returns the sorted names at its top level.
Result<std::vector<std::string>> extract_archive(
    const std::filesystem::path& archive, const std::filesystem::path& destination, const ExtractionLimits& limits);

}  // namespace halvex
