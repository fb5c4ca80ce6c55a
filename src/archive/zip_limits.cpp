/*
 * Recognises an archive by its first bytes and unpacks it into an empty folder. A zip passes
 * through stages that each rely on the one before: the raw end record is checked, ZipReader parses
 * the directory, a plan of all entries is built and validated, and only then are members written.
 * One byte budget, remaining_total, is passed by reference down to the file writer, so it spans
 * the whole extraction. A failure returns at once and leaves what was already written in the
 * destination.
 */
#include "archive/zip_limits.hpp"

#include "archive/tar_extract.hpp"
#include "archive/write.hpp"
#include "archive/zip_reader.hpp"
#include "files/dirs.hpp"
#include "platform/fs.hpp"

#include <algorithm>
#include <array>
#include <cstring>

namespace halvex {
namespace {

// An end record with the longest comment takes 22 + 65535 bytes, so it fits well inside this tail;
// the rest widens the area in which a second signature is refused.
constexpr std::uint64_t tail_bytes = 1024 * 1024;
constexpr std::uint64_t max_directory_bytes = 8 * 1024 * 1024;
// Members that unpack to this size or less are exempt from the ratio test, as small repetitive
// files can compress very well.
constexpr std::uint64_t ratio_floor = 1024 * 1024;
constexpr std::array<std::byte, 4> end_signature { std::byte { 0x50 }, std::byte { 0x4B }, std::byte { 0x05 },
    std::byte { 0x06 } };
constexpr std::array<std::byte, 4> zip64_locator_signature { std::byte { 0x50 }, std::byte { 0x4B }, std::byte { 0x06 },
    std::byte { 0x07 } };

// Reads a little-endian number of up to 8 bytes, starting from its most significant byte: 34 12
// gives 0x12, then 0x1234.
std::uint64_t le(const std::byte* p, int bytes)
{
    std::uint64_t v = 0;
    for (int i = bytes - 1; i >= 0; --i)
        v = v << 8 | std::to_integer<std::uint64_t>(p[i]);
    return v;
}

// A single read may return less than asked, so this repeats until the buffer is full; a file that
// ends earlier is an error.
IoResult<void> read_exact(platform::File& file, std::span<std::byte> buffer)
{
    std::size_t got = 0;
    while (got < buffer.size()) {
        std::size_t n = TRY(file.read(buffer.subspan(got)));
        if (n == 0) return std::unexpected(io_error(IoErrorKind::InvalidData, "unexpected end of file"));
        got += n;
    }
    return {};
}

// The end of the file must be one unambiguous end record of a one-disk,
// non-ZIP64 archive whose directory ends exactly where the record starts.
Result<void> check_zip_directory(platform::File& file, const ExtractionLimits& limits)
{
    auto io = [](IoError e) { return std::unexpected(zip_directory_error(e)); };
    auto blocked = [](const char* text) { return std::unexpected(archive_blocked_error(text)); };

    auto length = file.size();
    if (!length) return io(length.error());
    std::uint64_t tail_start = *length > tail_bytes ? *length - tail_bytes : 0;
    std::vector<std::byte> tail(static_cast<std::size_t>(*length - tail_start));
    if (auto r = file.seek(tail_start); !r) return io(r.error());
    if (auto r = read_exact(file, tail); !r) return io(r.error());

    auto find = [&](std::size_t from) {
        auto it = std::search(
            tail.begin() + static_cast<std::ptrdiff_t>(from), tail.end(), end_signature.begin(), end_signature.end());
        return it == tail.end() ? std::string::npos : static_cast<std::size_t>(it - tail.begin());
    };
    std::size_t p = tail.size() < 4 ? std::string::npos : find(0);
    if (p == std::string::npos) return blocked("ZIP directory is missing.");
    // A second signature is refused even inside the comment or in member data, since readers that
    // search from different ends could settle on different directories. The size test keeps the
    // fixed 22 bytes read below inside the tail.
    if (find(p + 1) != std::string::npos || tail.size() - p < 22)
        return blocked("ambiguous or truncated ZIP directory.");

    const std::byte* r = tail.data() + p;
    std::uint64_t disk = le(r + 4, 2), directory_disk = le(r + 6, 2), disk_entries = le(r + 8, 2),
                  entries = le(r + 10, 2), directory_size = le(r + 12, 4), directory_offset = le(r + 16, 4),
                  comment = le(r + 20, 2);
    // The comment must end the file exactly: in a tail of 1000 bytes, a record at 968 needs a
    // comment of 10, as 968 + 22 + 10 = 1000.
    if (p + 22 + comment != tail.size() || disk != 0 || directory_disk != 0 || disk_entries != entries)
        return blocked("multi-disk or inconsistent ZIP directory.");

    std::uint64_t record = tail_start + p;
    bool locator = false;
    // A ZIP64 locator takes the 20 bytes directly before the end record. It is read from the file,
    // not from the tail, because it may begin before the tail does.
    if (record >= 20) {
        std::array<std::byte, 4> bytes;
        if (auto s = file.seek(record - 20); !s) return io(s.error());
        if (auto s = read_exact(file, bytes); !s) return io(s.error());
        locator = bytes == zip64_locator_signature;
    }
    if (entries == 0xFFFF || directory_size == 0xFFFFFFFF || directory_offset == 0xFFFFFFFF || locator)
        return blocked("ZIP64 directories are not supported.");
    // These caps come before ZipReader::open, which allocates a buffer of the declared directory
    // size.
    if (entries > limits.max_entries || directory_size > max_directory_bytes)
        return blocked("ZIP directory exceeds the safety cap.");
    // Equality leaves no room for a gap, and it also refuses an archive with data put in front of
    // it without adjusted offsets. Both operands are 32-bit values held in 64 bits, so the sum
    // cannot wrap.
    if (directory_offset + directory_size != record) return blocked("ZIP directory has an invalid offset or size.");
    if (auto s = file.seek(0); !s) return io(s.error());
    return {};
}

// Works from the directory alone and reads no member data. The first unacceptable entry rejects
// the whole archive.
Result<std::vector<PlannedEntry>> plan_zip(const ZipReader& zip, const ExtractionLimits& limits)
{
    std::vector<PlannedEntry> planned;
    for (std::size_t i = 0; i < zip.entry_count(); ++i) {
        const ZipEntry& e = zip.entry(i);
        std::string name = zip_name_text(e.name);
        if (e.encrypted())
            return std::unexpected(
                archive_blocked_error(std::string("encrypted entry ") + quoted_entry_name(name) + "."));
        auto mode = e.unix_mode();
        // The mask keeps the file type bits, which must say folder (0040000) or regular file
        // (0100000). A symbolic link, 0120777, is refused, and so is a bare 0644 with no type; an
        // absent or zero mode passes.
        if (mode && *mode != 0 && (*mode & 0170000) != 0040000 && (*mode & 0170000) != 0100000)
            return std::unexpected(
                archive_blocked_error(std::string("link or special entry ") + quoted_entry_name(name) + "."));
        // The first condition prevents a division by zero. The quotient is rounded down: 2 MiB
        // from 1 KiB gives 2048.
        if (e.compressed_size != 0 && e.uncompressed_size > ratio_floor
            && e.uncompressed_size / e.compressed_size > limits.max_ratio)
            return std::unexpected(
                archive_blocked_error(std::string(quoted_entry_name(name)) + " looks like a decompression bomb."));
        auto components = TRY(validate_entry_name(name, limits));
        // The trailing slash alone makes an entry a folder, whatever its mode says. It has to be
        // tested before the name is moved into the plan.
        bool folder = name.ends_with('/');
        planned.push_back({ std::move(name), std::move(components), e.uncompressed_size, i, folder });
    }
    return planned;
}

Result<void> extract_zip(const std::filesystem::path& archive, const std::filesystem::path& destination,
    std::uint64_t& remaining_total, const ExtractionLimits& limits)
{
    auto file = platform::File::open(archive, platform::File::Mode::Read);
    if (!file) return std::unexpected(archive_damaged_error(file.error()));
    // This must run while the file is still held here, as the next step moves it into the
    // ZipReader's source.
    TRY(check_zip_directory(*file, limits));

    auto opened = ZipReader::open(std::make_unique<FileSource>(std::move(*file)));
    if (!opened) return std::unexpected(archive_damaged_error(opened.error()));
    ZipReader& zip = *opened;
    if (zip.entry_count() > limits.max_entries) return std::unexpected(archive_blocked_error("too many entries."));

    std::vector<PlannedEntry> planned = TRY(plan_zip(zip, limits));
    TRY(validate_extraction_plan(planned, limits));
    // Shallowest first, so that every folder exists before what it holds.
    std::stable_sort(planned.begin(), planned.end(),
        [](const PlannedEntry& a, const PlannedEntry& b) { return a.components.size() < b.components.size(); });
    return write_members_durably([&](FlushQueue& flushes) -> Result<void> {
        for (const PlannedEntry& entry : planned) {
            std::filesystem::path target = entry_target_path(destination, entry.components);
            if (entry.is_folder) {
                TRY(create_entry_folder(target));
                continue;
            }
            // Archives may leave out entries for their folders, so the parent is created for each
            // file too.
            TRY(create_entry_folder(entry.components.size() > 1 ? target.parent_path() : destination));
            // The plan has been reordered by depth, so the member is looked up by its saved
            // directory index, not by its place in the plan.
            auto member = zip.open_entry(static_cast<std::size_t>(entry.archive_index));
            if (!member) return std::unexpected(archive_damaged_error(member.error()));
            TRY(write_entry_file(**member, target, remaining_total, limits.max_entry_bytes, flushes));
        }
        return {};
    });
}

}  // namespace

std::optional<ArchiveFormat> sniff_archive_format(std::span<const std::byte> head)
{
    auto at = [&](std::size_t i) { return std::to_integer<unsigned char>(head[i]); };
    if (head.size() >= 2 && at(0) == 0x50 && at(1) == 0x4B) return ArchiveFormat::Zip;
    if (head.size() >= 2 && at(0) == 0x1F && at(1) == 0x8B) return ArchiveFormat::TarGz;
    // The tar magic sits at offset 257 of the first header, so 257 + 5 = 262 bytes are needed to
    // compare it.
    if (head.size() >= 262 && std::memcmp(head.data() + 257, "ustar", 5) == 0) return ArchiveFormat::Tar;
    return std::nullopt;
}

Result<std::vector<std::string>> extract_archive(
    const std::filesystem::path& archive, const std::filesystem::path& destination, const ExtractionLimits& limits)
{
    std::optional<ArchiveFormat> format;
    {
        auto file = platform::File::open(archive, platform::File::Mode::Read);
        if (!file) return std::unexpected(archive_damaged_error(file.error()));
        std::array<std::byte, 512> head {};
        auto n = file->read(head);
        if (!n) return std::unexpected(archive_damaged_error(n.error()));
        // Only the bytes really read are examined, so a short file is not judged by the zero
        // padding of the buffer.
        format = sniff_archive_format(std::span(head).first(*n));
    }
    if (!format) return std::unexpected(AppError::archive("Not a supported archive (zip or tar.gz)."));

    if (auto made = create_dir_with_existing_ancestor(destination); !made)
        return std::unexpected(archive_damaged_error(made.error()));
    auto existing = platform::list_directory(destination);
    if (!existing) return std::unexpected(archive_damaged_error(existing.error()));
    // Starting from an empty folder means that the names listed at the end all come from this
    // archive, provided nothing else writes there meanwhile.
    if (!existing->empty()) return std::unexpected(AppError::archive("Extraction folder must be empty."));

    std::uint64_t remaining_total = limits.max_total_bytes;
    if (*format == ArchiveFormat::Zip)
        TRY(extract_zip(archive, destination, remaining_total, limits));
    else
        TRY(extract_tar(archive, *format == ArchiveFormat::TarGz, destination, remaining_total, limits));

    auto names = list_folder_names(destination);
    if (!names) return std::unexpected(archive_damaged_error(names.error()));
    std::sort(names->begin(), names->end());
    return std::move(*names);
}

}  // namespace halvex
