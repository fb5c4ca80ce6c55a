#pragma once
// A verified file of the download cache as a download hands it over. While
// a value for a file lives, no download of this process prunes that file:
// the caller still has to stage or copy it after the download returned.

#include <filesystem>

namespace halvex {

class VerifiedCacheFile {
public:
    // Takes the hold; it comes before the file is checked or made, so that
    // no prune slips in between.
    explicit VerifiedCacheFile(std::filesystem::path path);
    VerifiedCacheFile(VerifiedCacheFile&& other) noexcept;
    VerifiedCacheFile& operator=(VerifiedCacheFile&& other) noexcept;
    VerifiedCacheFile(const VerifiedCacheFile&) = delete;
    VerifiedCacheFile& operator=(const VerifiedCacheFile&) = delete;
    ~VerifiedCacheFile();

    const std::filesystem::path& path() const { return path_; }

private:
    void release();

    std::filesystem::path path_;  // empty once moved from
};

// Removes a cache file unless a VerifiedCacheFile of this process holds it.
// True when the file is gone afterwards (also when it was gone already).
bool remove_cache_file_unless_held(const std::filesystem::path& file);

}  // namespace halvex
