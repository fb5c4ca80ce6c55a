#pragma once
// Builds zip and tar archives byte by byte for the tests, so that every field
// (sizes, flags, offsets, checksums) can be set to a wrong value on purpose.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace halvex::test {

std::string deflate_raw(std::string_view data);
std::string gzip(std::string_view data);
std::uint32_t crc32_of(std::string_view data);

struct ZipMember {
    std::string name;
    std::string data;  // uncompressed
    bool deflate = true;
    std::uint16_t version_made_by = 0x0314;  // Unix, 2.0
    std::uint16_t flags = 0;
    std::uint32_t external_attributes = 0;
    std::uint16_t mod_time = 0x6000;
    std::uint16_t mod_date = 0x5821;
    std::uint16_t disk = 0;
    std::string central_extra;
    // Overrides of what both headers say.
    std::optional<std::uint16_t> method;
    std::optional<std::uint32_t> crc;
    std::optional<std::uint32_t> compressed_size;
    std::optional<std::uint32_t> uncompressed_size;
    std::optional<std::string> stored_bytes;  // the member data as written
    // Overrides of the local header alone.
    std::optional<std::string> local_name;
    std::optional<std::uint16_t> local_flags;
    std::optional<std::uint16_t> local_time;
    std::optional<std::uint32_t> local_crc;
    std::optional<std::uint32_t> local_uncompressed_size;
    // False: only the central header is written (its local header lies
    // elsewhere, e.g. inside another member).
    bool write_local = true;
    // Overrides the central header's offset of the local header.
    std::optional<std::uint32_t> local_offset;
};

struct ZipLayout {
    std::string prefix;  // before the first member
    std::string comment;
    std::string trailing;  // after the end record and its comment
    bool zip64_locator = false;
    std::optional<std::uint16_t> disk, directory_disk, disk_entries, total_entries, comment_length;
    std::optional<std::uint32_t> directory_size, directory_offset;
};

std::string build_zip(const std::vector<ZipMember>& members, const ZipLayout& layout = {});

// A zip with one stored member of `size` zero bytes, written sparsely (the
// data is a hole in the file, never held in memory).
void write_sparse_stored_zip(const std::filesystem::path& path, const std::string& name, std::uint64_t size);

struct TarMember {
    std::string name;
    std::string data;
    char type = '0';
    std::string prefix;
    std::string link;
    std::optional<std::uint64_t> size_field;  // else the data's length
    bool bad_checksum = false;
    bool gnu_magic = false;
};

std::string tar_header(const TarMember& member);
// Headers and data, padded, with the two zero blocks at the end.
std::string build_tar(const std::vector<TarMember>& members, bool end_blocks = true);
// A PAX extension member ('x', or 'g' for a global one) holding the records.
TarMember pax_member(const std::vector<std::pair<std::string, std::string>>& records, char type = 'x');
// A GNU long-name member for the entry after it.
TarMember gnu_long_name(const std::string& name);

void write_bytes(const std::filesystem::path& path, std::string_view bytes);

}  // namespace halvex::test
