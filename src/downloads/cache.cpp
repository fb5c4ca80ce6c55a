#include "downloads/cache.hpp"

#include "crypto/sha256.hpp"
#include "files/in_use.hpp"
#include "files/owner_process.hpp"
#include "platform/fs.hpp"
#include "platform/path_text.hpp"
#include "platform/system.hpp"

#include <algorithm>
#include <atomic>
#include <memory>

namespace halvex {
namespace {

AppError check_failed(const IoError& error)
{
    return AppError::with_context(ErrorKind::Download, "Could not check verified download cache", error);
}

}  // namespace

Result<bool> check_cached_download(
    const std::filesystem::path& path, std::string_view sha256, std::optional<std::uint64_t> size)
{
    auto opened = platform::File::open(path, platform::File::Mode::Read);
    if (!opened) {
        // Only a missing file counts as "not valid". Other failures are errors, because
        // place_in_cache may delete a file reported as invalid.
        if (opened.error().kind == IoErrorKind::NotFound) return false;
        return std::unexpected(check_failed(opened.error()));
    }
    const std::uint64_t limit = download_byte_limit_for(size);
    auto buffer = std::make_unique_for_overwrite<std::byte[]>(download_chunk_bytes);
    crypto::Sha256 hash;
    std::uint64_t total = 0;
    for (;;) {
        auto got = opened->read(std::span(buffer.get(), download_chunk_bytes));
        if (!got) return std::unexpected(check_failed(got.error()));
        if (*got == 0) break;
        // Longer than it may be: no need to read the rest.
        if (*got > limit - total) return false;
        // The check above keeps the total within the limit, so its subtraction cannot wrap.
        total += *got;
        hash.update(std::span(reinterpret_cast<const std::uint8_t*>(buffer.get()), *got));
    }
    if (size && total != *size) return false;
    // The expected digest must be in lower case, since the comparison is exact.
    return crypto::to_lower_hex(hash.finish()) == sha256;
}

Result<std::filesystem::path> retain_verified_download(PartialFile partial, const std::filesystem::path& cache_path)
{
    partial.file().close();
    auto linked = platform::create_hard_link(partial.path(), cache_path);
    if (!linked) {
        if (linked.error().kind == IoErrorKind::AlreadyExists)
            return std::unexpected(AppError::download("Download cache changed during download; discarding the new "
                                                      "copy instead of returning an unverified file."));
        return std::unexpected(
            AppError::with_context(ErrorKind::Download, "Could not retain verified download", linked.error()));
    }
    // The content lives on under the cache name; the partial name goes with
    // the value (errors ignored).
    return cache_path;
}

namespace {

// The verified partial file takes the place of the file at `target` in one
// step, never removing it first: a concurrent download may have put a
// verified copy there since the check and returned it, and the name must not
// go missing under it. On failure the partial file stays the caller's.
IoResult<void> replace_with(PartialFile& partial, const std::filesystem::path& target)
{
    partial.file().close();
    TRY(platform::replace_file(partial.path(), target));
    (void)partial.release();
    return {};
}

bool present(const std::filesystem::path& path)
{
    return platform::link_metadata(path).has_value();
}

// Process-wide, so that no two downloads of this process take one name.
std::atomic<std::uint64_t> download_name_counter { 0 };

// The verified partial file under one cache name: a valid copy there is
// reused, a free name taken, an invalid copy replaced in one step. Nothing
// (the partial file still the caller's) when an invalid copy there cannot be
// replaced now.
Result<std::optional<VerifiedCacheFile>> place_under(
    PartialFile& partial, VerifiedCacheFile name, const std::string& digest, std::optional<std::uint64_t> size)
{
    // Validity first: a good copy is reused even while a host holds it open.
    if (TRY(check_cached_download(name.path(), digest, size))) return name;
    if (!present(name.path())) {
        TRY(retain_verified_download(std::move(partial), name.path()));
        return name;
    }
    // A probe that fails otherwise counts as free: the replacement reports it.
    if (!in_use_reason(name.path()).value_or(std::nullopt)) {
        if (replace_with(partial, name.path())) return name;
        // Windows refuses to replace a file that is open, as it is while a
        // concurrent download checks the verified copy it has just put there.
        if (TRY(check_cached_download(name.path(), digest, size))) return name;
    }
    return std::nullopt;
}

// The id of the process in a cache name "{digest}-{pid}.bin" or
// "{digest}-{pid}-{n}.bin"; nullopt for the shared "{digest}.bin" and any
// other name.
std::optional<std::uint32_t> cache_file_owner(const std::filesystem::path& file)
{
    std::optional<std::string> name = platform::path_to_utf8(file.filename());
    if (!name || !name->ends_with(".bin")) return std::nullopt;
    std::string_view rest = std::string_view(*name).substr(0, name->size() - 4);
    std::size_t dash = rest.find('-');
    if (dash == std::string_view::npos) return std::nullopt;
    rest.remove_prefix(dash + 1);
    return owner_process_id(rest.substr(0, rest.find('-')));
}

}  // namespace

Result<VerifiedCacheFile> place_verified_download(PartialFile partial, const std::filesystem::path& staging_folder,
    const std::string& digest, std::optional<std::uint64_t> size)
{
    const std::string own = digest + "-" + std::to_string(platform::process_id());
    // Pruned only after the new copy was stored (the partial file is then
    // no longer the caller's); a valid copy found is returned as it is, and
    // the new one goes with `partial`.
    auto placed = [&](VerifiedCacheFile file) {
        if (partial.path().empty()) prune_download_cache(staging_folder, file.path());
        return file;
    };
    // The shared name, then the name of this process for when the shared
    // file is held open by a host (or is being checked by a download while
    // it is invalid).
    for (const std::string& name : { digest, own })
        if (auto file = TRY(place_under(partial, VerifiedCacheFile(staging_folder / (name + ".bin")), digest, size)))
            return placed(std::move(*file));
    // The name of this process is invalid and held open too, by a host or by
    // another download of this process checking it: this download keeps its
    // copy under a name of its own, which nothing else uses.
    VerifiedCacheFile single(
        staging_folder / (own + "-" + std::to_string(download_name_counter.fetch_add(1)) + ".bin"));
    if (auto replaced = replace_with(partial, single.path()); !replaced)
        return std::unexpected(
            AppError::with_context(ErrorKind::Download, "Could not replace invalid download cache", replaced.error()));
    return placed(std::move(single));
}

std::vector<CachedDownload> list_cached_downloads(
    const std::filesystem::path& folder, const std::vector<std::filesystem::path>& names)
{
    std::vector<CachedDownload> found;
    for (const auto& name : names) {
        if (platform::path_to_utf8(name.extension()) != ".bin") continue;  // also leaves ".bin" alone: no extension
        std::filesystem::path file = folder / name;
        auto meta = platform::link_metadata(file);
        if (!meta || meta->type != platform::FileType::File || meta->is_link) continue;
        found.push_back({ file, platform::modification_time_ns(file).value_or(0) });
    }
    return found;
}

void prune_download_cache(const std::filesystem::path& staging_folder, const std::filesystem::path& kept)
{
    auto names = platform::list_directory(staging_folder);
    if (!names) return;
    std::vector<CachedDownload> files = list_cached_downloads(staging_folder, *names);
    std::sort(files.begin(), files.end(), [](const CachedDownload& a, const CachedDownload& b) {
        if (a.modified_ns != b.modified_ns) return a.modified_ns < b.modified_ns;
        return a.path < b.path;
    });
    std::size_t count = files.size();
    for (const auto& file : files) {
        if (count <= cache_files_kept) break;
        if (file.path == kept) continue;
        // Another running copy of the program may be about to stage the
        // copy it keeps under its own name.
        if (auto owner = cache_file_owner(file.path); owner && owned_by_another_running_process(*owner)) continue;
        // A probe that fails is no ground to remove the file either.
        if (auto in_use = in_use_reason(file.path); !in_use || *in_use) continue;
        if (remove_cache_file_unless_held(file.path)) --count;
    }
}

}  // namespace halvex
