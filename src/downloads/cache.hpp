#pragma once
// The verified cache of the staging folder: files named by their SHA-256,
// checked before reuse, linked into place without ever replacing one, and
// pruned to the newest few around the files in use.

#include "base/error.hpp"
#include "downloads/stream.hpp"
#include "downloads/verified_cache_file.hpp"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace halvex {

inline constexpr std::size_t cache_files_kept = 8;

// Whether the file there is a verified copy: present, within the limits, of
// the declared size when one is declared, and of the expected digest. A
// missing file is not valid; one that cannot be read is an error.
Result<bool> check_cached_download(
    const std::filesystem::path& path, std::string_view sha256, std::optional<std::uint64_t> size);

// Gives the partial file the cache name, never replacing a file there; the
// partial file's own name is gone afterwards in every case.
Result<std::filesystem::path> retain_verified_download(PartialFile partial, const std::filesystem::path& cache_path);

// Gives the verified partial file its place in the cache of the staging
// folder, or finds the same file already there (the new copy then goes);
// prunes after storing a new copy. The file returned is verified and held
// for the caller. Its name is "{digest}.bin"; when a host holds an invalid
// file of that name open, "{digest}-{pid}.bin"; when that name is taken by
// an invalid file held open too, "{digest}-{pid}-{n}.bin", a name of this
// download alone.
Result<VerifiedCacheFile> place_verified_download(PartialFile partial, const std::filesystem::path& staging_folder,
    const std::string& digest, std::optional<std::uint64_t> size);

// Removes the oldest cache files until at most cache_files_kept remain,
// never `kept`, a file in use, a file held by a download of this process nor
// one under the name of another process that runs. Reports nothing.
void prune_download_cache(const std::filesystem::path& staging_folder, const std::filesystem::path& kept);

struct CachedDownload {
    std::filesystem::path path;
    std::int64_t modified_ns = 0;  // Unix nanoseconds; 0 when unreadable
};

// The ".bin" files (extension exactly so, and not the bare name ".bin") among
// the names of the folder, with their modification times.
std::vector<CachedDownload> list_cached_downloads(
    const std::filesystem::path& folder, const std::vector<std::filesystem::path>& names);

}  // namespace halvex
