#pragma once
// What an install needs of a verified download made ready for installing:
// the stage folder and its top-level names. The staging code produces it;
// the installer only reads it.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace halvex {

enum class StageKind : std::uint8_t {
    ExtractedArchive = 0,
    SingleFile = 1, // the download itself, copied under its own name
};

struct StagedRelease {
    std::filesystem::path folder;
    std::vector<std::string> names; // top-level names, sorted
    StageKind kind = StageKind::ExtractedArchive;
};

} // namespace halvex
