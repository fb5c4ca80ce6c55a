#include "downloads/verified_cache_file.hpp"

#include "platform/fs.hpp"

#include <map>
#include <mutex>
#include <utility>

namespace halvex {
namespace {

// The cache files held in this process, with the number of holds on each.
struct Holds {
    std::mutex mutex;
    std::map<std::filesystem::path, int> count;
};

// Never destroyed: a download on a worker thread may outlive the end of
// main.
Holds& holds()
{
    static Holds& all = *new Holds;
    return all;
}

std::filesystem::path key(const std::filesystem::path& file)
{
    return file.lexically_normal();
}

}  // namespace

VerifiedCacheFile::VerifiedCacheFile(std::filesystem::path path)
    : path_(std::move(path))
{
    if (path_.empty()) return;
    std::lock_guard lock(holds().mutex);
    ++holds().count[key(path_)];
}

VerifiedCacheFile::VerifiedCacheFile(VerifiedCacheFile&& other) noexcept
    : path_(std::exchange(other.path_, {}))
{
}

VerifiedCacheFile& VerifiedCacheFile::operator=(VerifiedCacheFile&& other) noexcept
{
    if (this != &other) {
        release();
        path_ = std::exchange(other.path_, {});
    }
    return *this;
}

VerifiedCacheFile::~VerifiedCacheFile()
{
    release();
}

void VerifiedCacheFile::release()
{
    if (path_.empty()) return;
    std::lock_guard lock(holds().mutex);
    auto held = holds().count.find(key(path_));
    if (held != holds().count.end() && --held->second == 0) holds().count.erase(held);
    path_.clear();
}

bool remove_cache_file_unless_held(const std::filesystem::path& file)
{
    // Under the lock, so that a hold is taken either before (the file stays)
    // or after the removal (its download then finds no file there).
    std::lock_guard lock(holds().mutex);
    if (holds().count.contains(key(file))) return false;
    auto removed = platform::remove_entry(file);
    return removed || removed.error().kind == IoErrorKind::NotFound;
}

}  // namespace halvex
