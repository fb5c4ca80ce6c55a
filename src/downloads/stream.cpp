#include "downloads/stream.hpp"

#include "crypto/sha256.hpp"
#include "files/owner_process.hpp"
#include "platform/system.hpp"

#include <atomic>
#include <memory>

namespace halvex {
namespace {

// Process-wide, so that two downloads of one process never try the same name.
std::atomic<std::uint64_t> partial_counter { 0 };

constexpr std::string_view partial_prefix = "halvex-dl-", partial_suffix = ".part";

std::string next_partial_name()
{
    std::int64_t ns = platform::unix_time_ns();
    return std::string(partial_prefix) + std::to_string(platform::process_id()) + "-" + std::to_string(ns < 0 ? 0 : ns)
        + "-" + std::to_string(partial_counter.fetch_add(1)) + std::string(partial_suffix);
}

AppError download_failed(const IoError& error)
{
    return AppError::with_context(ErrorKind::Download, "Download failed", error);
}

AppError limit_exceeded(std::uint64_t limit)
{
    return AppError::download("Download exceeds the " + std::to_string(limit) + " byte limit.");
}

}  // namespace

PartialFile::PartialFile(platform::File file, std::filesystem::path path)
    : file_(std::move(file))
    , path_(std::move(path))
{
}

// A moved-from path has no guaranteed value, so exchange empties it; otherwise the destructor of
// `other` could delete the file that now belongs here.
PartialFile::PartialFile(PartialFile&& other) noexcept
    : file_(std::move(other.file_))
    , path_(std::exchange(other.path_, {}))
{
}

PartialFile& PartialFile::operator=(PartialFile&& other) noexcept
{
    if (this != &other) {
        // The file held so far is deleted before the other one is taken over.
        drop();
        file_ = std::move(other.file_);
        path_ = std::exchange(other.path_, {});
    }
    return *this;
}

PartialFile::~PartialFile()
{
    drop();
}

std::filesystem::path PartialFile::release()
{
    file_.close();
    return std::exchange(path_, {});
}

void PartialFile::drop()
{
    // Closed first, because Windows can refuse to delete a file that still has an open handle.
    file_.close();
    if (!path_.empty()) (void)platform::remove_entry(path_);
    path_.clear();
}

Result<PartialFile> create_partial_file(const std::filesystem::path& staging_folder)
{
    return create_partial_file(staging_folder, next_partial_name);
}

bool is_partial_file_name(std::string_view name)
{
    return name.starts_with(partial_prefix) && name.ends_with(partial_suffix);
}

std::optional<std::uint32_t> partial_file_owner(std::string_view name)
{
    if (!is_partial_file_name(name)) return std::nullopt;
    name.remove_prefix(partial_prefix.size());
    return owner_process_id(name.substr(0, name.find('-')));
}

Result<PartialFile> create_partial_file(
    const std::filesystem::path& staging_folder, const std::function<std::string()>& next_name)
{
    for (int attempt = 0; attempt < partial_name_attempts; ++attempt) {
        std::filesystem::path candidate = staging_folder / next_name();
        auto file = platform::File::open(candidate, platform::File::Mode::CreateNew);
        if (file) return PartialFile(std::move(*file), std::move(candidate));
        // Only a name collision is worth another name; any other error would likely repeat, so it
        // ends the attempts.
        if (file.error().kind != IoErrorKind::AlreadyExists) return std::unexpected(download_failed(file.error()));
    }
    return std::unexpected(AppError::download("Could not create a unique temporary download file."));
}

Result<StreamedDownload> stream_to_partial(
    const BodyReader& read, PartialFile& partial, std::optional<std::uint64_t> size, DownloadProgress& progress)
{
    const std::uint64_t limit = download_byte_limit_for(size);
    auto buffer = std::make_unique_for_overwrite<std::byte[]>(download_chunk_bytes);
    crypto::Sha256 hash;
    std::uint64_t total = 0;
    for (;;) {
        auto got = read(std::span(buffer.get(), download_chunk_bytes));
        if (!got) return std::unexpected(download_failed(got.error()));
        if (*got == 0) break;
        // Checked before writing, so no more than the limit ever reaches the disk.
        if (*got > limit - total) return std::unexpected(limit_exceeded(limit));
        auto chunk = std::span<const std::byte>(buffer.get(), *got);
        if (auto written = partial.file().write_all(chunk); !written)
            return std::unexpected(download_failed(written.error()));
        hash.update(std::span(reinterpret_cast<const std::uint8_t*>(chunk.data()), chunk.size()));
        total += *got;
        progress.report(total, size.has_value(), size.value_or(0));
    }
    if (auto flushed = partial.file().flush(); !flushed) return std::unexpected(download_failed(flushed.error()));
    return StreamedDownload { crypto::to_lower_hex(hash.finish()), total };
}

}  // namespace halvex
