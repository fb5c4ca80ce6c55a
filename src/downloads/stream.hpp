#pragma once
// The temporary file a download streams into, and the streaming itself:
// every chunk checked against the byte limit, written, hashed and reported.

#include "base/error.hpp"
#include "downloads/partial.hpp"
#include "platform/fs.hpp"

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace halvex {

inline constexpr std::uint64_t download_byte_limit = 2147483648;  // 2 GiB

// The most a download may bring: its declared size, when below the limit.
constexpr std::uint64_t download_byte_limit_for(std::optional<std::uint64_t> size)
{
    return size && *size < download_byte_limit ? *size : download_byte_limit;
}
inline constexpr std::size_t download_chunk_bytes = 262144;  // 256 KiB
inline constexpr int partial_name_attempts = 16;

// A download's temporary file. Dropped without being retained, it closes its
// handle and deletes the file, ignoring every error.
class PartialFile {
public:
    PartialFile(platform::File file, std::filesystem::path path);
    PartialFile(PartialFile&& other) noexcept;
    PartialFile& operator=(PartialFile&& other) noexcept;
    PartialFile(const PartialFile&) = delete;
    PartialFile& operator=(const PartialFile&) = delete;
    ~PartialFile();

    const std::filesystem::path& path() const { return path_; }
    platform::File& file() { return file_; }
    // Closes the handle and gives up the file: the caller now owns its name.
    std::filesystem::path release();

private:
    void drop();

    platform::File file_;
    std::filesystem::path path_;  // empty once released or moved from
};

// "halvex-dl-{pid}-{ns}-{counter}.part", created exclusively in the folder.
Result<PartialFile> create_partial_file(const std::filesystem::path& staging_folder);
// The same with the candidate names supplied by the caller (the seam of the
// tests); one name per attempt.
Result<PartialFile> create_partial_file(
    const std::filesystem::path& staging_folder, const std::function<std::string()>& next_name);
// Whether `name` has the form of a partial file's name, "halvex-dl-*.part"
// (also one of an older version, without the process id).
bool is_partial_file_name(std::string_view name);
// The process id of a partial file's name "halvex-dl-{pid}-{ns}-{counter}.part";
// nullopt for any other name.
std::optional<std::uint32_t> partial_file_owner(std::string_view name);

// Where the bytes come from: up to span.size() bytes, 0 at the end, or the
// reader's failure text.
using BodyReader = std::function<IoResult<std::size_t>(std::span<std::byte>)>;

struct StreamedDownload {
    std::string sha256;  // 64 lowercase hex digits
    std::uint64_t bytes = 0;
};

Result<StreamedDownload> stream_to_partial(
    const BodyReader& read, PartialFile& partial, std::optional<std::uint64_t> size, DownloadProgress& progress);

}  // namespace halvex
