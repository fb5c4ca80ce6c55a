/*
 * Builds archives as byte strings in memory, each field appended by hand so that a test can
 * override it. The zip path grows the local headers with their data and the central directory side
 * by side, then joins them and closes with the end record. The tar path emits one 512-byte header
 * per member, followed by the data padded to whole blocks. The sparse writer reuses the zip path
 * for its headers alone and lets a file hole stand for the data. Failures of zlib or of a file
 * write are thrown as runtime errors.
 */
#include "support/archive_writer.hpp"

#include <cstring>
#include <fstream>
#include <stdexcept>
#include <zlib.h>

namespace halvex::test {
namespace {

// Appends the low byte first, whatever the host's byte order, as zip fields require: 0x0314 is
// written as 14 03.
void put16(std::string& out, std::uint16_t v)
{
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>(v >> 8);
}

void put32(std::string& out, std::uint32_t v)
{
    put16(out, static_cast<std::uint16_t>(v & 0xFFFF));
    put16(out, static_cast<std::uint16_t>(v >> 16));
}

// The window_bits value also selects the wrapper: negative gives a bare deflate stream, as zip
// members need, and 16 added to it gives a gzip header and trailer.
std::string compress(std::string_view data, int window_bits)
{
    z_stream s {};
    if (deflateInit2(&s, Z_BEST_SPEED, Z_DEFLATED, window_bits, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("deflateInit2");
    // deflateBound is the worst-case size, so a single deflate call with Z_FINISH has room to end
    // the stream. Anything but Z_STREAM_END therefore counts as an error.
    std::string out(deflateBound(&s, static_cast<uLong>(data.size())), '\0');
    s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    s.avail_in = static_cast<uInt>(data.size());
    s.next_out = reinterpret_cast<Bytef*>(out.data());
    s.avail_out = static_cast<uInt>(out.size());
    if (deflate(&s, Z_FINISH) != Z_STREAM_END) throw std::runtime_error("deflate");
    out.resize(s.total_out);
    deflateEnd(&s);
    return out;
}

// Writes zero-padded octal digits and a closing NUL: width 8 and value 0644 give "0000644" plus
// NUL. A value that needs the whole width is written without the NUL, and a longer one keeps just
// its leading digits.
void octal(char* field, std::size_t width, std::uint64_t value)
{
    std::string digits;
    do {
        digits.insert(digits.begin(), static_cast<char>('0' + (value & 7)));
        value >>= 3;
    } while (value);
    while (digits.size() < width - 1)
        digits.insert(digits.begin(), '0');
    std::memcpy(field, digits.data(), std::min(digits.size(), width));
    if (digits.size() < width) field[digits.size()] = '\0';
}

}  // namespace

std::string deflate_raw(std::string_view data)
{
    return compress(data, -MAX_WBITS);
}
std::string gzip(std::string_view data)
{
    return compress(data, 16 + MAX_WBITS);
}

std::uint32_t crc32_of(std::string_view data)
{
    return static_cast<std::uint32_t>(crc32_z(0, reinterpret_cast<const Bytef*>(data.data()), data.size()));
}

std::string build_zip(const std::vector<ZipMember>& members, const ZipLayout& layout)
{
    std::string out = layout.prefix;
    std::string central;
    for (const auto& m : members) {
        // Replacing the stored bytes changes the compressed size with them, but the CRC and the
        // uncompressed size still come from m.data unless they are overridden too.
        std::string stored = m.stored_bytes ? *m.stored_bytes : (m.deflate ? deflate_raw(m.data) : m.data);
        std::uint16_t method = m.method.value_or(m.deflate ? 8 : 0);
        std::uint32_t crc = m.crc.value_or(crc32_of(m.data));
        std::uint32_t csize = m.compressed_size.value_or(static_cast<std::uint32_t>(stored.size()));
        std::uint32_t usize = m.uncompressed_size.value_or(static_cast<std::uint32_t>(m.data.size()));
        // Taken before the local header is appended and counted from the start of out, prefix
        // included, so the central record points at the header's absolute position.
        auto offset = static_cast<std::uint32_t>(out.size());

        std::string local_name = m.local_name.value_or(m.name);
        std::string local;
        // The fixed part of this header is 30 bytes, with the name right after it and no extra
        // field. write_sparse_stored_zip relies on that size to find where the data begins.
        put32(local, 0x04034b50);
        put16(local, 20);
        put16(local, m.local_flags.value_or(m.flags));
        put16(local, method);
        put16(local, m.local_time.value_or(m.mod_time));
        put16(local, m.mod_date);
        put32(local, m.local_crc.value_or(crc));
        put32(local, csize);
        put32(local, m.local_uncompressed_size.value_or(usize));
        put16(local, static_cast<std::uint16_t>(local_name.size()));
        put16(local, 0);
        local += local_name;
        local += stored;
        if (m.write_local) out += local;

        // The central record uses the shared values and not the local_ overrides, which is how a
        // test makes the two headers of one member disagree.
        put32(central, 0x02014b50);
        put16(central, m.version_made_by);
        put16(central, 20);
        put16(central, m.flags);
        put16(central, method);
        put16(central, m.mod_time);
        put16(central, m.mod_date);
        put32(central, crc);
        put32(central, csize);
        put32(central, usize);
        put16(central, static_cast<std::uint16_t>(m.name.size()));
        put16(central, static_cast<std::uint16_t>(m.central_extra.size()));
        put16(central, 0);
        put16(central, m.disk);
        put16(central, 0);
        put32(central, m.external_attributes);
        put32(central, m.local_offset.value_or(offset));
        central += m.name;
        central += m.central_extra;
    }
    auto directory_offset = static_cast<std::uint32_t>(out.size());
    out += central;
    // The locator is 20 bytes, the signature and 16 zeros, and sits directly before the end
    // record, where readers look for it. It counts neither towards the directory's size nor its
    // offset.
    if (layout.zip64_locator) {
        put32(out, 0x07064b50);
        out += std::string(16, '\0');
    }
    auto count = static_cast<std::uint16_t>(members.size());
    put32(out, 0x06054b50);
    put16(out, layout.disk.value_or(0));
    put16(out, layout.directory_disk.value_or(0));
    // Overriding total_entries alone changes both counts. Set disk_entries as well to make them
    // differ.
    put16(out, layout.disk_entries.value_or(layout.total_entries.value_or(count)));
    put16(out, layout.total_entries.value_or(count));
    put32(out, layout.directory_size.value_or(static_cast<std::uint32_t>(central.size())));
    put32(out, layout.directory_offset.value_or(directory_offset));
    // An overridden length leaves the comment itself as it is, so the two can contradict each
    // other.
    put16(out, layout.comment_length.value_or(static_cast<std::uint16_t>(layout.comment.size())));
    out += layout.comment;
    out += layout.trailing;
    return out;
}

void write_sparse_stored_zip(const std::filesystem::path& path, const std::string& name, std::uint64_t size)
{
    // CRC-32 of `size` zero bytes, streamed through a zeroed buffer.
    std::string zeros(1 << 20, '\0');
    uLong crc = 0;
    // Each round continues from the previous CRC, so the chunks give the same result as one pass.
    // With 1 MiB chunks, a size of 2.5 MiB takes three rounds, the last one of half a chunk.
    for (std::uint64_t left = size; left > 0;) {
        std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(left, zeros.size()));
        crc = crc32_z(crc, reinterpret_cast<const Bytef*>(zeros.data()), n);
        left -= n;
    }
    // The member's data stays empty, so the CRC and both sizes have to be overridden to describe
    // the zeros that the hole will read back as.
    ZipMember m { .name = name, .deflate = false };
    m.crc = static_cast<std::uint32_t>(crc);
    m.compressed_size = m.uncompressed_size = static_cast<std::uint32_t>(size);
    std::string head = build_zip({ m });
    // build_zip wrote no data: split it after the local header and put the
    // hole between.
    std::size_t local_end = 30 + name.size();
    std::string tail = head.substr(local_end);
    // The directory now starts `size` bytes later: patch the end record's
    // directory offset (the 4 bytes before the comment length).
    auto directory_offset = static_cast<std::uint32_t>(local_end + size);
    // The end record closes with the 4-byte directory offset and the 2-byte comment length. There
    // is no comment here, so the offset starts 6 bytes before the end, low byte first.
    for (int i = 0; i < 4; ++i)
        tail[tail.size() - 6 + i] = static_cast<char>((directory_offset >> (8 * i)) & 0xFF);
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(head.data(), static_cast<std::streamsize>(local_end));
    // Seeking past the end and writing there leaves a gap of `size` bytes that reads back as
    // zeros.
    f.seekp(static_cast<std::streamoff>(local_end + size));
    f.write(tail.data(), static_cast<std::streamsize>(tail.size()));
    if (!f) throw std::runtime_error("cannot write the sparse zip");
}

std::string tar_header(const TarMember& m)
{
    char h[512] = {};
    // The array starts zeroed, so a shorter name ends in NULs. A name of exactly 100 bytes fills
    // the field with no NUL, and a longer one is cut.
    std::memcpy(h, m.name.data(), std::min<std::size_t>(m.name.size(), 100));
    octal(h + 100, 8, 0644);
    octal(h + 108, 8, 0);
    octal(h + 116, 8, 0);
    std::uint64_t size = m.size_field.value_or(m.data.size());
    octal(h + 124, 12, size);
    octal(h + 136, 12, 0);
    h[156] = m.type;
    std::memcpy(h + 157, m.link.data(), std::min<std::size_t>(m.link.size(), 100));
    // GNU fills the magic and version fields with "ustar", two spaces and a NUL; POSIX has
    // "ustar", a NUL and "00". The POSIX literal is split because "\000" in one piece would be
    // read as a single octal escape.
    if (m.gnu_magic)
        std::memcpy(h + 257, "ustar  ", 8);
    else
        std::memcpy(h + 257,
            "ustar\0"
            "00",
            8);
    std::memcpy(h + 345, m.prefix.data(), std::min<std::size_t>(m.prefix.size(), 155));
    // The checksum counts its own field as eight spaces, so this must come after the other fields
    // are filled in.
    std::memset(h + 148, ' ', 8);
    unsigned sum = 0;
    for (unsigned char c : h)
        sum += c;
    if (m.bad_checksum) sum += 1;
    // Six digits and a NUL, with the space after them set separately. The sum of 512 bytes is at
    // most 130560, octal 377000, so it fits.
    octal(h + 148, 7, sum);
    h[155] = ' ';
    return std::string(h, sizeof h);
}

std::string build_tar(const std::vector<TarMember>& members, bool end_blocks)
{
    std::string out;
    for (const auto& m : members) {
        out += tar_header(m);
        out += m.data;
        // Pads to a full block: 700 bytes of data get 324 zeros. The outer modulo makes the
        // padding empty, not 512 bytes, when the data already fills its blocks or is empty.
        out += std::string((512 - m.data.size() % 512) % 512, '\0');
    }
    if (end_blocks) out += std::string(1024, '\0');
    return out;
}

TarMember pax_member(const std::vector<std::pair<std::string, std::string>>& records, char type)
{
    std::string data;
    for (const auto& [key, value] : records) {
        std::string body = " " + key + "=" + value + "\n";
        // A record's length counts its own digits, so it is searched upwards until it agrees with
        // itself. For path=ab the body is 9 bytes: 10 fails because two digits make 11, and 11 is
        // kept.
        std::size_t length = body.size() + 1;
        while (std::to_string(length).size() + body.size() != length)
            ++length;
        data += std::to_string(length) + body;
    }
    return TarMember { .name = "PaxHeader", .data = data, .type = type };
}

TarMember gnu_long_name(const std::string& name)
{
    // The closing NUL is part of the data, so the size field counts it as well.
    return TarMember { .name = "././@LongLink", .data = name + '\0', .type = 'L', .gnu_magic = true };
}

void write_bytes(const std::filesystem::path& path, std::string_view bytes)
{
    // Binary mode keeps Windows from turning "\n" into "\r\n", which would shift every offset
    // after it.
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!f) throw std::runtime_error("cannot write " + path.string());
}

}  // namespace halvex::test
