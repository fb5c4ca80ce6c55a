#pragma once
// Making a verified download ready for installing: unpacked (an archive) or
// copied (any other file) into a fresh stage folder that its owner removes.

#include "archive/entries.hpp"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace halvex {

enum class StageKind : std::uint8_t {
    Extracted = 0,  // an archive unpacked
    SingleFile = 1,  // the file copied under the release name
};

// Owns its stage folder: dropping the value removes the folder.
class StagedRelease {
public:
    StagedRelease(std::filesystem::path folder, std::vector<std::string> names, StageKind kind);
    ~StagedRelease();
    StagedRelease(StagedRelease&& other) noexcept;
    StagedRelease& operator=(StagedRelease&& other) noexcept;
    StagedRelease(const StagedRelease&) = delete;
    StagedRelease& operator=(const StagedRelease&) = delete;

    const std::filesystem::path& folder() const { return folder_; }
    // The top-level names of the folder, sorted by their bytes.
    const std::vector<std::string>& names() const { return names_; }
    StageKind kind() const { return kind_; }

private:
    std::filesystem::path folder_;  // empty once moved from
    std::vector<std::string> names_;
    StageKind kind_;
};

// `verified` has passed its size and digest checks; `download_folder` is the
// "staging" folder of the data folder. The stage folder is
// "stage-{stem}-{pid}-{ms}": the verified file's stem, the id of this
// process and the Unix milliseconds.
Result<StagedRelease> stage_verified_download(const std::filesystem::path& verified,
    const std::filesystem::path& download_folder, std::string_view release_name, const ExtractionLimits& limits);

// Whether `name` begins as a stage folder's name does, "stage-" (also one of
// an older version, without the process id).
bool is_stage_folder_name(std::string_view name);
// The process id of a stage folder's name of that form; nullopt for any
// other name.
std::optional<std::uint32_t> stage_folder_owner(std::string_view name);

// Removes a stage folder with everything in it; errors are ignored.
void remove_staging_dir(const std::filesystem::path& stage_folder);

}  // namespace halvex
