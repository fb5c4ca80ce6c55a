/*
 * Parses zip archives and streams their members. ZipReader::open does the structural work up
 * front: it finds the end record, walks the central directory, compares every local header with
 * its central entry and refuses overlapping members. open_entry can then rely on the stored
 * offsets and sizes and returns a reader that fetches data on demand. Content is checked only
 * while it is read, so a caller must read a member to its end to learn whether its CRC-32 holds.
 * Member readers share ownership of the source and can outlive the ZipReader.
 */
#include "archive/zip_reader.hpp"

#include "archive/inflate.hpp"
#include "archive/unicode_tables.hpp"
#include "base/try.hpp"
#include "base/utf.hpp"

#include <algorithm>
#include <unordered_set>

namespace halvex {
namespace {

// Signatures are written as le32 returns them, so the bytes 50 4B 05 06 in the file compare equal
// to 0x06054b50.
constexpr std::uint32_t end_signature = 0x06054b50;
constexpr std::uint32_t zip64_locator_signature = 0x07064b50;
constexpr std::uint32_t central_signature = 0x02014b50;
constexpr std::uint32_t local_signature = 0x04034b50;
constexpr std::uint32_t descriptor_signature = 0x08074b50;
constexpr std::size_t end_record_bytes = 22;
constexpr std::size_t central_header_bytes = 46;
constexpr std::size_t local_header_bytes = 30;
constexpr std::uint16_t flag_data_descriptor = 0x08;

IoError damaged(std::string text)
{
    return io_error(IoErrorKind::InvalidData, std::move(text));
}

std::uint16_t le16(const std::byte* p)
{
    return static_cast<std::uint16_t>(std::to_integer<unsigned>(p[0]) | std::to_integer<unsigned>(p[1]) << 8);
}

std::uint32_t le32(const std::byte* p)
{
    return le16(p) | static_cast<std::uint32_t>(le16(p + 2)) << 16;
}

// Fills the whole buffer or fails, so callers may parse every byte of it without looking at a
// count.
IoResult<void> read_exact_at(RandomAccessSource& source, std::uint64_t offset, std::span<std::byte> buffer)
{
    std::size_t got = 0;
    while (got < buffer.size()) {
        std::size_t n = TRY(source.read_at(offset + got, buffer.subspan(got)));
        if (n == 0) return std::unexpected(damaged("unexpected end of the zip file"));
        got += n;
    }
    return {};
}

// The fields are wider than the 16 and 32 bits stored in the file, so that sums of offsets and
// sizes cannot wrap.
struct EndRecord {
    std::uint64_t position = 0;
    std::uint64_t entries = 0;
    std::uint64_t directory_size = 0;
    std::uint64_t directory_offset = 0;
};

// Searches backwards from the end of the file. The first record whose comment length fits decides
// the result: if its other fields are unacceptable, the search does not go on to an earlier one.
IoResult<EndRecord> read_end_record(RandomAccessSource& source, std::uint64_t length)
{
    // The comment length is a 16-bit field, so the record starts at most 22 + 65535 = 65557 bytes
    // before the end.
    std::uint64_t tail_length = std::min<std::uint64_t>(length, end_record_bytes + 0xFFFF);
    std::vector<std::byte> tail(tail_length);
    std::uint64_t tail_start = length - tail_length;
    TRY(read_exact_at(source, tail_start, tail));
    // The last signature whose comment ends the file exactly.
    for (std::size_t p = tail.size() >= end_record_bytes ? tail.size() - end_record_bytes + 1 : 0; p-- > 0;) {
        // The loop counter starts one above the last possible position, because the condition
        // lowers it before the body runs. With a tail of exactly 22 bytes it starts at 1 and the
        // body sees 0; with a shorter tail the body never runs.
        const std::byte* r = tail.data() + p;
        if (le32(r) != end_signature || p + end_record_bytes + le16(r + 20) != tail.size()) continue;
        if (le16(r + 4) != 0 || le16(r + 6) != 0 || le16(r + 8) != le16(r + 10))
            return std::unexpected(damaged("multi-disk zip archives are not supported"));
        EndRecord end { tail_start + p, le16(r + 10), le32(r + 12), le32(r + 16) };
        // These all-ones values are how ZIP64 archives say that the real number is stored
        // elsewhere, so they must not be taken literally.
        if (end.entries == 0xFFFF || end.directory_size == 0xFFFFFFFF || end.directory_offset == 0xFFFFFFFF)
            return std::unexpected(damaged("ZIP64 archives are not supported"));
        if (end.position >= 20) {
            std::byte locator[4];
            TRY(read_exact_at(source, end.position - 20, locator));
            if (le32(locator) == zip64_locator_signature)
                return std::unexpected(damaged("ZIP64 archives are not supported"));
        }
        // A gap between the directory and the end record is accepted here. This test also bounds
        // the directory buffer in ZipReader::open by the length of the file.
        if (end.directory_offset + end.directory_size > end.position)
            return std::unexpected(damaged("the central directory lies outside the file"));
        return end;
    }
    return std::unexpected(damaged("end of central directory not found"));
}

// Walks the extra records, each a 2-byte id, a 2-byte length and the data. A record of length 5
// moves the index from 0 to 9. Fewer than 4 bytes left over, or a length that runs past the end,
// simply ends the walk.
bool has_zip64_extra(std::span<const std::byte> extra)
{
    for (std::size_t i = 0; i + 4 <= extra.size();) {
        if (le16(extra.data() + i) == 0x0001) return true;
        i += 4 + le16(extra.data() + i + 2);
    }
    return false;
}

// Parses the header at `pos` and moves `pos` to the next one. `pos` must not exceed the directory
// size on entry, or the subtraction below wraps; the second length check keeps that true for the
// following call.
IoResult<ZipEntry> parse_central_header(std::span<const std::byte> directory, std::size_t& pos)
{
    if (directory.size() - pos < central_header_bytes || le32(directory.data() + pos) != central_signature)
        return std::unexpected(damaged("invalid central directory header"));
    const std::byte* h = directory.data() + pos;
    ZipEntry e;
    e.version_made_by = le16(h + 4);
    e.flags = le16(h + 8);
    e.method = le16(h + 10);
    e.mod_time = le16(h + 12);
    e.mod_date = le16(h + 14);
    e.crc32 = le32(h + 16);
    e.compressed_size = le32(h + 20);
    e.uncompressed_size = le32(h + 24);
    std::size_t name_length = le16(h + 28), extra_length = le16(h + 30), comment_length = le16(h + 32);
    std::uint16_t disk = le16(h + 34);
    e.external_attributes = le32(h + 38);
    e.local_header_offset = le32(h + 42);
    std::size_t variable = name_length + extra_length + comment_length;
    // The first check covered only the 46 fixed bytes; the name, extra field and comment lengths
    // come from the header itself and need their own check before anything is read through them.
    if (directory.size() - pos - central_header_bytes < variable)
        return std::unexpected(damaged("invalid central directory header"));
    e.name.assign(reinterpret_cast<const char*>(h + central_header_bytes), name_length);
    auto extra = directory.subspan(pos + central_header_bytes + name_length, extra_length);
    pos += central_header_bytes + variable;
    if (disk != 0) return std::unexpected(damaged("multi-disk zip archives are not supported"));
    if (e.compressed_size == 0xFFFFFFFF || e.uncompressed_size == 0xFFFFFFFF || e.local_header_offset == 0xFFFFFFFF
        || has_zip64_extra(extra))
        return std::unexpected(damaged("ZIP64 entries are not supported"));
    if (e.flags & 0x2000) return std::unexpected(damaged("encrypted central directories are not supported"));
    return e;
}

// Reads the local header of `e`, checks it against the central one and
// returns the end of the member (data and descriptor).
IoResult<std::uint64_t> check_local_header(RandomAccessSource& source, ZipEntry& e, std::uint64_t directory_offset)
{
    auto mismatch = [&](const char* field) {
        return std::unexpected(damaged(
            "local header of entry " + utf8_lossy(e.name) + " disagrees with the central directory (" + field + ")"));
    };
    // Members must lie wholly before the central directory, so its offset is the upper limit for
    // every range in this function.
    if (e.local_header_offset + local_header_bytes > directory_offset)
        return std::unexpected(damaged("a local header lies outside the member area"));
    // The header and the name the central directory expects, in one read.
    std::vector<std::byte> header(local_header_bytes + e.name.size());
    // A short read is tolerated until the fixed fields have been compared, so that a wrong field
    // is reported as such; the full length is required only before the name bytes are compared.
    std::size_t got = TRY(source.read_at(e.local_header_offset, header));
    if (got < local_header_bytes) return std::unexpected(damaged("unexpected end of the zip file"));
    const std::byte* h = header.data();
    if (le32(h) != local_signature) return std::unexpected(damaged("invalid local header signature"));
    std::uint16_t flags = le16(h + 6);
    std::uint32_t crc = le32(h + 14), compressed = le32(h + 18), uncompressed = le32(h + 22);
    std::size_t name_length = le16(h + 26), extra_length = le16(h + 28);
    if (flags != e.flags) return mismatch("flags");
    if (le16(h + 8) != e.method) return mismatch("method");
    if (le16(h + 10) != e.mod_time || le16(h + 12) != e.mod_date) return mismatch("time");
    // With a data descriptor the local fields may be left at zero.
    bool deferred = flags & flag_data_descriptor;
    // Zero is accepted only when the descriptor flag is set. A nonzero local value that differs
    // from the central one is a mismatch even then.
    auto same
        = [&](std::uint64_t local, std::uint64_t central) { return local == central || (deferred && local == 0); };
    if (!same(crc, e.crc32)) return mismatch("CRC-32");
    if (!same(compressed, e.compressed_size) || !same(uncompressed, e.uncompressed_size)) return mismatch("sizes");
    if (name_length != e.name.size()) return mismatch("name");
    if (got < header.size()) return std::unexpected(damaged("unexpected end of the zip file"));
    // Not memcmp: an empty name has no buffer, and null is not allowed there.
    if (!std::ranges::equal(std::span(header).subspan(local_header_bytes), std::as_bytes(std::span(e.name))))
        return mismatch("name");

    // The extra length must be the local one, since the central directory's extra field can have a
    // different length and would give a wrong start for the data.
    e.data_start = e.local_header_offset + local_header_bytes + name_length + extra_length;
    std::uint64_t end = e.data_start + e.compressed_size;
    if (deferred) {
        // 12 bytes is the shortest descriptor: CRC-32 and two sizes, without the optional
        // signature.
        if (end + 12 > directory_offset) return std::unexpected(damaged("a member lies outside the member area"));
        std::byte d[16];
        // Takes 16 bytes where there is room before the directory, otherwise 12 to 15. In the
        // second case `at` stays 0 and only the first 12 bytes of `d` are used, so its unfilled
        // rest is never read.
        std::size_t n = std::min<std::uint64_t>(16, directory_offset - end);
        TRY(read_exact_at(source, end, std::span(d, n)));
        std::size_t at = le32(d) == descriptor_signature && n == 16 ? 4 : 0;
        if (le32(d + at) != e.crc32 || le32(d + at + 4) != e.compressed_size || le32(d + at + 8) != e.uncompressed_size)
            return mismatch("data descriptor");
        end += at + 12;
    }
    if (end > directory_offset) return std::unexpected(damaged("a member lies outside the member area"));
    return end;
}

// The bytes of one member's range of the archive.
class RangeReader final : public ByteReader {
public:
    RangeReader(std::shared_ptr<RandomAccessSource> source, std::uint64_t offset, std::uint64_t length)
        : source_(std::move(source))
        , offset_(offset)
        , left_(length)
    {
    }

    IoResult<std::size_t> read(std::span<std::byte> buffer) override
    {
        if (left_ == 0 || buffer.empty()) return 0;
        std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(left_, buffer.size()));
        std::size_t n = TRY(source_->read_at(offset_, buffer.first(want)));
        // The source ending before the range does is an error, so for a nonempty buffer a result
        // of 0 means that the whole range was delivered.
        if (n == 0) return std::unexpected(damaged("unexpected end of the zip file"));
        offset_ += n;
        left_ -= n;
        return n;
    }

private:
    // Shared with the ZipReader and with other open members, which keeps the source alive as long
    // as any of them needs it.
    std::shared_ptr<RandomAccessSource> source_;
    std::uint64_t offset_, left_;
};

// Passes uncompressed data through while adding it to a running CRC-32. The comparison happens on
// the read that returns 0, after all data has been handed out, so a caller that stops earlier gets
// unverified bytes.
class StoredReader final : public ByteReader {
public:
    StoredReader(std::shared_ptr<RandomAccessSource> source, const ZipEntry& e)
        : range_(std::move(source), e.data_start, e.compressed_size)
        , expected_crc_(e.crc32)
    {
    }

    IoResult<std::size_t> read(std::span<std::byte> buffer) override
    {
        // Without this, an empty buffer would make the range return 0, which would be taken for
        // the end and compare the CRC-32 of partial data.
        if (buffer.empty()) return 0;
        std::size_t n = TRY(range_.read(buffer));
        if (n == 0) {
            // After a mismatch `checked_` stays false, so reading again at the end fails again
            // instead of looking like a normal end.
            if (!checked_ && crc_ != expected_crc_) return std::unexpected(damaged("CRC-32 mismatch"));
            checked_ = true;
            return 0;
        }
        crc_ = crc32_update(crc_, buffer.first(n));
        return n;
    }

private:
    RangeReader range_;
    std::uint32_t expected_crc_;
    std::uint32_t crc_ = 0;
    bool checked_ = false;
};

// Deflate data, held to the declared size and CRC-32 of the central directory.
class InflateReader final : public ByteReader {
public:
    InflateReader(std::unique_ptr<InflatingReader> inflating, const ZipEntry& e)
        : inflating_(std::move(inflating))
        , declared_(e.uncompressed_size)
        , expected_crc_(e.crc32)
    {
    }

    // A factory rather than a constructor, because opening the inflater can fail and the error has
    // to be returned.
    static IoResult<std::unique_ptr<ByteReader>> open(std::shared_ptr<RandomAccessSource> source, const ZipEntry& e)
    {
        constexpr std::size_t inflate_input_bytes = 64 * 1024;
        auto range = std::make_unique<RangeReader>(std::move(source), e.data_start, e.compressed_size);
        auto inflating = TRY(InflatingReader::open(std::move(range), DeflateWrapper::Raw, inflate_input_bytes));
        return std::make_unique<InflateReader>(std::move(inflating), e);
    }

    IoResult<std::size_t> read(std::span<std::byte> buffer) override
    {
        std::size_t n = TRY(inflating_->read(buffer));
        produced_ += n;
        // Compared after every read, so a stream that keeps growing is stopped at the first chunk
        // past its declared size, and that chunk is not reported to the caller as data.
        if (produced_ > declared_) return std::unexpected(damaged("member data is longer than its declared size"));
        // This runs once, in the call that first sees the stream finished. If that call also
        // produced the last bytes, a wrong size or CRC-32 turns it into an error instead of
        // returning their count.
        if (inflating_->finished() && !checked_) {
            if (produced_ != declared_)
                return std::unexpected(damaged("member data is shorter than its declared size"));
            if (inflating_->output_crc() != expected_crc_) return std::unexpected(damaged("CRC-32 mismatch"));
            checked_ = true;
        }
        return n;
    }

private:
    std::unique_ptr<InflatingReader> inflating_;
    std::uint64_t declared_;
    std::uint32_t expected_crc_;
    std::uint64_t produced_ = 0;
    bool checked_ = false;
};

}  // namespace

FileSource::FileSource(platform::File file)
    : file_(std::move(file))
    , window_(std::make_unique_for_overwrite<std::byte[]>(window_bytes))
{
}

// Repeats short reads until the buffer is full, so a smaller count means the end of the file.
IoResult<std::size_t> FileSource::read_direct(std::uint64_t offset, std::span<std::byte> buffer)
{
    std::size_t got = 0;
    while (got < buffer.size()) {
        std::size_t n = TRY(file_.read_at(offset + got, buffer.subspan(got)));
        if (n == 0) break;
        got += n;
    }
    return got;
}

// Small reads are served from one window of the file, which suits the many short header reads made
// by ZipReader::open. All members opened from the same source share this window and nothing here
// locks it, so their reads must not run at the same time.
IoResult<std::size_t> FileSource::read_at(std::uint64_t offset, std::span<std::byte> buffer)
{
    // A read at least as large as the window gains nothing from it; going direct also leaves the
    // cached bytes in place.
    if (buffer.size() >= window_bytes) return read_direct(offset, buffer);
    // The request must fit completely. With a window at 1000 holding 500 bytes, 300 bytes at 1200
    // are served (200 + 300 = 500), while 301 cause a refill that starts at 1200.
    bool inside = offset >= window_start_ && offset - window_start_ + buffer.size() <= window_length_;
    if (!inside) {
        window_length_ = 0;  // a failed read leaves no stale window behind
        window_length_ = TRY(read_direct(offset, std::span(window_.get(), window_bytes)));
        window_start_ = offset;
    }
    std::size_t skip = static_cast<std::size_t>(offset - window_start_);
    std::size_t n = std::min(buffer.size(), window_length_ - std::min(skip, window_length_));
    std::copy_n(window_.get() + skip, n, buffer.data());
    return n;
}

// Derives a Unix mode from the attributes, whose meaning depends on the system in the high byte of
// version_made_by. nullopt means that the archive says nothing about the mode.
std::optional<std::uint32_t> ZipEntry::unix_mode() const
{
    if (external_attributes == 0) return std::nullopt;
    std::uint32_t upper = external_attributes >> 16;
    switch (version_made_by >> 8) {
    case 0: {  // MS-DOS
        // The DOS attributes hold only a folder bit (0x10) and a read-only bit (0x01), so the rest
        // is filled in. A read-only file loses its write bits: 0100664 becomes 0100444.
        std::uint32_t mode = (external_attributes & 0x10) ? 040775 : 0100664;
        if (external_attributes & 0x01) mode &= ~0222u;
        return mode;
    }
    case 3:  // Unix: without set-user, set-group and sticky
        // The type bits above the mask survive: 0104755 becomes 0100755. The result may be 0 when
        // only the lower half of the attributes is set.
        return upper & ~07000u;
    default:
        if (upper != 0) return upper;
        return std::nullopt;
    }
}

IoResult<ZipReader> ZipReader::open(std::unique_ptr<RandomAccessSource> source)
{
    ZipReader reader;
    reader.source_ = std::move(source);
    RandomAccessSource& src = *reader.source_;
    std::uint64_t length = TRY(src.size());
    EndRecord end = TRY(read_end_record(src, length));

    std::vector<std::byte> directory(end.directory_size);
    TRY(read_exact_at(src, end.directory_offset, directory));
    std::size_t pos = 0;
    std::unordered_set<std::string> names;
    // Half-open: `end` is the first byte after the member's data and descriptor.
    struct Range {
        std::uint64_t start, end;
    };
    std::vector<Range> ranges;
    for (std::uint64_t i = 0; i < end.entries; ++i) {
        ZipEntry e = TRY(parse_central_header(directory, pos));
        // Names are compared as raw bytes, before any conversion, so names that differ only in
        // case count as different here.
        if (!names.insert(e.name).second)
            return std::unexpected(
                damaged(std::string("the central directory names ") + utf8_lossy(e.name) + " twice"));
        // Has to precede the move below, because it also fills in `data_start`, which the member
        // readers depend on.
        std::uint64_t member_end = TRY(check_local_header(src, e, end.directory_offset));
        ranges.push_back({ e.local_header_offset, member_end });
        reader.entries_.push_back(std::move(e));
    }
    // Bytes left over would mean that the entry count and the directory size describe different
    // directories.
    if (pos != directory.size())
        return std::unexpected(damaged("the central directory size does not match its entries"));
    // Once sorted by start, comparing neighbours is enough. [0, 100) and [100, 250) may touch, but
    // a next member starting at 240 overlaps. Gaps between members are accepted.
    std::sort(ranges.begin(), ranges.end(), [](const Range& a, const Range& b) { return a.start < b.start; });
    for (std::size_t i = 1; i < ranges.size(); ++i)
        if (ranges[i].start < ranges[i - 1].end) return std::unexpected(damaged("zip members overlap"));
    return reader;
}

IoResult<std::unique_ptr<ByteReader>> ZipReader::open_entry(std::size_t index)
{
    // An index out of range throws std::out_of_range instead of returning an error, so callers
    // must stay below entry_count().
    const ZipEntry& e = entries_.at(index);
    if (e.encrypted()) return std::unexpected(damaged("encrypted members are not supported"));
    switch (e.method) {
    case 0:
        // StoredReader follows only the compressed size, so this equality is what holds it to the
        // declared uncompressed size.
        if (e.compressed_size != e.uncompressed_size) return std::unexpected(damaged("a stored member's sizes differ"));
        return std::make_unique<StoredReader>(source_, e);
    case 8:
        return InflateReader::open(source_, e);
    default:
        return std::unexpected(damaged(std::string("unsupported compression method ") + std::to_string(e.method)));
    }
}

// Names that are valid UTF-8 are kept as they are, whatever the entry's flags say. Otherwise the
// whole name is read as code page 437, not just its invalid bytes: 0x81 takes table index 1 and
// becomes U+00FC.
std::string zip_name_text(std::string_view bytes)
{
    if (is_valid_utf8(bytes)) return std::string(bytes);
    std::string out;
    for (char c : bytes) {
        auto b = static_cast<unsigned char>(c);
        append_utf8(out, b < 0x80 ? char32_t(b) : unicode_tables::cp437_high[b - 0x80]);
    }
    return out;
}

}  // namespace halvex
