/*
 * Turns validated archive members into folders and files on disk. Each chunk of a member is
 * charged to both byte budgets before it is written, and the finished file is handed, still open,
 * to the flush queue, so a success here does not yet mean that the data is durable.
 */
#include "archive/write.hpp"

#include "archive/entries.hpp"
#include "files/dirs.hpp"
#include "platform/path_text.hpp"

#include <memory>

namespace halvex {

Result<void> create_entry_folder(const std::filesystem::path& folder)
{
    auto made = create_dir_with_existing_ancestor(folder);
    if (!made) return std::unexpected(archive_write_error(made.error()));
    return {};
}

Result<void> write_entry_file(ByteReader& reader, const std::filesystem::path& path, std::uint64_t& remaining_total,
    std::uint64_t entry_cap, FlushQueue& flushes)
{
    constexpr std::size_t buffer_bytes = 256 * 1024;
    // Writeback starts when the running count crosses a multiple of this: a chunk that takes it
    // from 100 bytes below 16 MiB to 200 above changes the quotient from 0 to 1.
    constexpr std::uint64_t writeback_bytes = 16 * 1024 * 1024;
    auto opened = platform::File::open(path, platform::File::Mode::CreateNew);
    if (!opened) return std::unexpected(archive_write_error(opened.error()));
    platform::File file = std::move(*opened);

    auto buffer = std::make_unique_for_overwrite<std::byte[]>(buffer_bytes);
    std::uint64_t written = 0;
    for (;;) {
        auto got = reader.read(std::span(buffer.get(), buffer_bytes));
        if (!got) return std::unexpected(archive_write_error(got.error()));
        std::size_t n = *got;
        if (n == 0) break;
        written += n;
        // Tested before the write, so a chunk that breaks a budget never reaches the file; the
        // second test also keeps the subtraction below from wrapping.
        if (written > entry_cap || n > remaining_total)
            return std::unexpected(archive_blocked_error("extracted data exceeds the safety cap."));
        remaining_total -= n;
        auto put = file.write_all(std::span<const std::byte>(buffer.get(), n));
        if (!put) return std::unexpected(archive_write_error(put.error()));
        // A large member goes to the disk while it is still being written,
        // so that its flush at the end does not wait for all of it.
        if (written / writeback_bytes != (written - n) / writeback_bytes) file.start_writeback();
    }
    return flushes.submit(std::move(file));
}

std::filesystem::path entry_target_path(
    const std::filesystem::path& destination, const std::vector<std::string>& components)
{
    // The components must be relative names, because operator/= drops the left side when the right
    // one is absolute.
    std::filesystem::path target = destination;
    for (const auto& c : components)
        target /= platform::path_from_utf8(c);
    return target;
}

IoResult<std::vector<std::string>> list_folder_names(const std::filesystem::path& folder)
{
    std::vector<std::string> names;
    for (const auto& name : TRY(platform::list_directory(folder)))
        if (auto text = platform::path_to_utf8(name)) names.push_back(std::move(*text));
    return names;
}

}  // namespace halvex
