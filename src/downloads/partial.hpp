#pragma once
// Downloading one release file within the website, verified by size and
// SHA-256 while it streams, into the verified cache of the staging folder.

#include "archive/staging.hpp"
#include "error.hpp"
#include "manifest/release.hpp"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

namespace halvex {

class Services;

// Called on the downloading thread after every chunk that was written and
// hashed.
class DownloadProgress {
public:
    virtual ~DownloadProgress() = default;
    virtual void report(std::uint64_t received, bool size_declared, std::uint64_t declared_size) = 0;
};

// Does nothing (the existing-installation search reports no progress).
DownloadProgress& ignore_download_progress();

// The install's and the search's entry point: download, verify, stage.
Result<StagedRelease> fetch_and_stage_release(
    const Services& services, const Release& release, DownloadProgress& progress);

// Gives the path of the verified cache file.
Result<std::filesystem::path> download_verified_file(std::string_view url, std::string_view token,
    std::string_view sha256, std::optional<std::uint64_t> size, const std::filesystem::path& staging_folder,
    std::string_view origin, DownloadProgress& progress);

}  // namespace halvex
