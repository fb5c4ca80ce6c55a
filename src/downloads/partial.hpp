#pragma once
// Downloading one release file within the website, verified by size and
// SHA-256 while it streams, into the verified cache of the staging folder.

#include "archive/staging.hpp"
#include "base/error.hpp"
#include "downloads/verified_cache_file.hpp"
#include "manifest/release.hpp"

#include <chrono>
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

// How long a download may take to connect, and how long it may go without
// a byte of the file. The request as a whole, from its start to the last
// byte of the answer, may take `whole_base` plus its byte limit at
// `minimum_rate`: a website that sends a byte or a header line now and then
// cannot hold an install for good, and a slow line still gets a large file
// through.
struct DownloadTimeLimits {
    std::chrono::nanoseconds connect = std::chrono::seconds(60);
    std::chrono::nanoseconds stall = std::chrono::seconds(60);
    std::chrono::nanoseconds whole_base = std::chrono::minutes(5);
    std::uint64_t minimum_rate = 16384;  // bytes per second
};

// One release file to fetch. Named fields, since url, token, digest and
// origin are all strings and must not trade places.
struct VerifiedDownload {
    std::string_view url;
    std::string_view token;
    std::string_view sha256;
    std::optional<std::uint64_t> size;
    std::filesystem::path staging_folder;
    std::string_view origin;
    DownloadTimeLimits limits {};  // tests of a stalled body set their own
};

// Gives the verified cache file, held until the caller lets it go.
Result<VerifiedCacheFile> download_verified_file(const VerifiedDownload& file, DownloadProgress& progress);

// The same for a release of the manifest, with the saved sign-in's token,
// into the staging folder.
Result<VerifiedCacheFile> download_release_file(
    const Services& services, const Release& release, DownloadProgress& progress);

}  // namespace halvex
