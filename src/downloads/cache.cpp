#include "downloads/cache.hpp"

#include "crypto/sha256.hpp"
#include "files/in_use.hpp"
#include "platform/fs.hpp"
#include "platform/system.hpp"
#include "text/utf.hpp"

#include <algorithm>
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
        total += *got;
        hash.update(std::span(reinterpret_cast<const std::uint8_t*>(buffer.get()), *got));
    }
    if (size && total != *size) return false;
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

}  // namespace

Result<std::filesystem::path> place_verified_download(PartialFile partial, const std::filesystem::path& staging_folder,
    const std::string& digest, std::optional<std::uint64_t> size)
{
    const std::filesystem::path shared = staging_folder / (digest + ".bin");
    // A name of this process, for when the shared one is held open elsewhere.
    const std::filesystem::path own = staging_folder / (digest + "-" + std::to_string(platform::process_id()) + ".bin");
    auto kept = [&](std::filesystem::path path) {
        prune_download_cache(staging_folder, path);
        return path;
    };
    // Validity first: a good copy is reused even while a host holds it open.
    if (TRY(check_cached_download(shared, digest, size))) return shared;
    if (!present(shared)) return kept(TRY(retain_verified_download(std::move(partial), shared)));
    // A probe that fails otherwise counts as free: the replacement reports it.
    if (!in_use_reason(shared).value_or(std::nullopt)) {
        if (replace_with(partial, shared)) return kept(shared);
        // Windows refuses to replace a file that is open, as it is while a
        // concurrent download checks the verified copy it has just put there.
        if (TRY(check_cached_download(shared, digest, size))) return shared;
    }
    if (TRY(check_cached_download(own, digest, size))) return own;
    if (!present(own)) return kept(TRY(retain_verified_download(std::move(partial), own)));
    if (auto replaced = replace_with(partial, own); !replaced)
        return std::unexpected(
            AppError::with_context(ErrorKind::Download, "Could not replace invalid download cache", replaced.error()));
    return kept(own);
}

std::vector<CachedDownload> list_cached_downloads(
    const std::filesystem::path& folder, const std::vector<std::filesystem::path>& names)
{
    std::vector<CachedDownload> found;
    for (const auto& name : names) {
        if (path_to_utf8(name.extension()) != ".bin") continue;  // also leaves ".bin" alone: no extension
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
        // A probe that fails is no ground to remove the file either.
        if (auto in_use = in_use_reason(file.path); file.path == kept || !in_use || *in_use) continue;
        auto removed = platform::remove_entry(file.path);
        if (removed || removed.error().kind == IoErrorKind::NotFound) --count;
    }
}

}  // namespace halvex
