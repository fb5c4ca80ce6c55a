#pragma once
// Creating the folders and files of an extraction under its byte budgets.

#include "archive/byte_reader.hpp"
#include "archive/flush_queue.hpp"
#include "base/error.hpp"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace halvex {

// The folder and every missing parent; an existing folder is fine.
Result<void> create_entry_folder(const std::filesystem::path& folder);

// Copies one member from `reader` into a new file at `path` (never over an
// existing one). `remaining_total` is the budget of the whole extraction,
// lowered by every byte accepted; `entry_cap` caps this member. The written
// file goes to `flushes`, whose finish() tells whether it reached the disk.
Result<void> write_entry_file(ByteReader& reader, const std::filesystem::path& path, std::uint64_t& remaining_total,
    std::uint64_t entry_cap, FlushQueue& flushes);

// Runs `write` (the writing of every member into `flushes`) and waits for
// the flushes: a flush failure comes first, as it belongs to an earlier member.
template <typename Write> Result<void> write_members_durably(Write&& write)
{
    FlushQueue flushes;
    Result<void> written = write(flushes);
    Result<void> flushed = flushes.finish();
    if (!flushed) return flushed;
    return written;
}

// The destination joined with the entry's safe components.
std::filesystem::path entry_target_path(
    const std::filesystem::path& destination, const std::vector<std::string>& components);

// The names of a folder's entries that are valid Unicode, in system order.
IoResult<std::vector<std::string>> list_folder_names(const std::filesystem::path& folder);

}  // namespace halvex
