#pragma once
// Our own zip reader: one disk, no ZIP64, stored and deflate members. Opening
// reads the end record, the central directory and every local header, and
// refuses an archive whose headers disagree, whose entries share a name or
// whose members overlap, so that what the directory lists is what is read.

#include "archive/byte_reader.hpp"
#include "platform/fs.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace halvex {

// Bytes at any offset: the archive file, or memory in the fuzz target.
class RandomAccessSource {
public:
    virtual ~RandomAccessSource() = default;
    virtual IoResult<std::uint64_t> size() = 0;
    // Up to buffer.size() bytes at `offset`; fewer only at the end.
    virtual IoResult<std::size_t> read_at(std::uint64_t offset, std::span<std::byte> buffer) = 0;
};

// Positioned reads of a file. Small reads are served from a window read
// ahead of them, so that the local headers and small members that follow one
// another in an archive cost one system call between them, not one each.
class FileSource final : public RandomAccessSource {
public:
    static constexpr std::size_t window_bytes = 64 * 1024;

    explicit FileSource(platform::File file);
    IoResult<std::uint64_t> size() override { return file_.size(); }
    IoResult<std::size_t> read_at(std::uint64_t offset, std::span<std::byte> buffer) override;

private:
    IoResult<std::size_t> read_direct(std::uint64_t offset, std::span<std::byte> buffer);

    platform::File file_;
    std::unique_ptr<std::byte[]> window_;
    std::uint64_t window_start_ = 0;
    std::size_t window_length_ = 0;
};

struct ZipEntry {
    std::string name;  // the name's bytes as stored
    std::uint16_t version_made_by = 0;
    std::uint16_t flags = 0;
    std::uint16_t method = 0;
    std::uint16_t mod_time = 0;
    std::uint16_t mod_date = 0;
    std::uint32_t crc32 = 0;
    std::uint64_t compressed_size = 0;
    std::uint64_t uncompressed_size = 0;
    std::uint32_t external_attributes = 0;
    std::uint64_t local_header_offset = 0;
    std::uint64_t data_start = 0;

    // General-purpose bit 0 (or strong encryption, bit 6).
    bool encrypted() const { return (flags & 0x41) != 0; }
    // The Unix mode the external attributes stand for, if any.
    std::optional<std::uint32_t> unix_mode() const;
};

class ZipReader {
public:
    static IoResult<ZipReader> open(std::unique_ptr<RandomAccessSource> source);

    std::size_t entry_count() const { return entries_.size(); }
    const ZipEntry& entry(std::size_t index) const { return entries_[index]; }
    // The member's data, decompressed; fails when more comes out than the
    // declared size, less than it, or the CRC-32 does not match.
    IoResult<std::unique_ptr<ByteReader>> open_entry(std::size_t index);

private:
    std::shared_ptr<RandomAccessSource> source_;
    std::vector<ZipEntry> entries_;
};

// An entry name as text: UTF-8 when its bytes are valid UTF-8, else code
// page 437.
std::string zip_name_text(std::string_view bytes);

}  // namespace halvex
