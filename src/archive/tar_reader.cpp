/*
 * Walks a tar stream forward, one entry at a time. next() finishes the previous entry's data,
 * reads and checks a header block, folds extension headers into the entry they precede, and leaves
 * a DataReader over that entry's bytes for data(). The stream is shared between header parsing and
 * the DataReader, so its position must land exactly on a block boundary before each header;
 * skip_rest() sees to that.
 */
#include "archive/tar_reader.hpp"

#include "base/try.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <string_view>

namespace halvex {
namespace {

constexpr std::size_t block_size = 512;
// Extension headers are held in memory: keep them small.
constexpr std::uint64_t max_extension_bytes = 1024 * 1024;

using Block = std::array<std::byte, block_size>;

IoError damaged(std::string text)
{
    return io_error(IoErrorKind::InvalidData, std::move(text));
}

// The text stops at the first NUL, or fills the field when there is none. The view points into the
// block and must not outlive it.
std::string_view field(const Block& b, std::size_t offset, std::size_t length)
{
    std::string_view s(reinterpret_cast<const char*>(b.data()) + offset, length);
    return s.substr(0, s.find('\0'));
}

// An octal number field, or GNU base-256 when the high bit of its first byte
// is set.
IoResult<std::uint64_t> number_field(const Block& b, std::size_t offset, std::size_t length)
{
    const auto* p = reinterpret_cast<const unsigned char*>(b.data()) + offset;
    std::uint64_t value = 0;
    if (p[0] & 0x80) {
        // Only 0x80 is accepted as the marker byte, which refuses negative numbers (0xFF) and
        // values reaching into that byte.
        if (p[0] != 0x80) return std::unexpected(damaged("invalid tar number field"));
        for (std::size_t i = 1; i < length; ++i) {
            // Tested before the shift, which would push these top eight bits out.
            if (value >> 56) return std::unexpected(damaged("tar number field out of range"));
            value = value << 8 | p[i];
        }
        return value;
    }
    std::size_t i = 0;
    while (i < length && p[i] == ' ')
        ++i;
    for (; i < length && p[i] >= '0' && p[i] <= '7'; ++i) {
        // Keeps the value below 2^60 before each shift by 3, so no bits are lost. The text
        // "0000644" gives 420, and a blank field gives 0.
        if (value >> 60) return std::unexpected(damaged("tar number field out of range"));
        value = value << 3 | (p[i] - '0');
    }
    for (; i < length; ++i)
        if (p[i] != ' ' && p[i] != '\0') return std::unexpected(damaged("invalid tar number field"));
    return value;
}

IoResult<void> check_checksum(const Block& b)
{
    std::uint64_t stored = TRY(number_field(b, 148, 8));
    std::uint64_t unsigned_sum = 0;
    std::int64_t signed_sum = 0;
    for (std::size_t i = 0; i < block_size; ++i) {
        // The checksum's own eight bytes count as spaces, as they did when the sum was made.
        auto v = (i >= 148 && i < 156) ? static_cast<unsigned char>(' ') : std::to_integer<unsigned char>(b[i]);
        unsigned_sum += v;
        signed_sum += static_cast<signed char>(v);
    }
    // Some old writers summed signed bytes.
    if (stored != unsigned_sum && static_cast<std::int64_t>(stored) != signed_sum)
        return std::unexpected(damaged("tar header checksum mismatch"));
    return {};
}

bool all_zero(const Block& b)
{
    return std::all_of(b.begin(), b.end(), [](std::byte x) { return x == std::byte { 0 }; });
}

std::uint64_t padding_of(std::uint64_t size)
{
    // The outer remainder turns a full block into none: size 700 needs 512 - 188 = 324 bytes, size
    // 1024 needs 0.
    return (block_size - size % block_size) % block_size;
}

// What the PAX records say about the next entry. An unset optional leaves the header's value in
// force, and a repeated key replaces the earlier value.
struct PaxValues {
    std::optional<std::string> path;
    std::optional<std::uint64_t> size;
    bool gnu_sparse = false;
};

// Each record is "length key=value\n", where the length counts the whole record, its own digits
// and the newline included. In "12 path=a/b\n" the space is at 2, so the record text starts at 3
// and has 12 - 2 - 2 = 8 characters.
IoResult<void> parse_pax(std::string_view data, PaxValues& out)
{
    while (!data.empty()) {
        std::size_t space = data.find(' ');
        if (space == std::string_view::npos || space == 0 || space > 20)
            return std::unexpected(damaged("invalid PAX header"));
        std::uint64_t length = 0;
        for (char c : data.substr(0, space)) {
            if (c < '0' || c > '9') return std::unexpected(damaged("invalid PAX header"));
            length = length * 10 + static_cast<std::uint64_t>(c - '0');
        }
        // The length must cover at least the digits, the space and the newline, or the subtraction
        // below would wrap.
        if (length <= space + 1 || length > data.size() || data[length - 1] != '\n')
            return std::unexpected(damaged("invalid PAX header"));
        std::string_view record = data.substr(space + 1, length - space - 2);
        data.remove_prefix(length);
        std::size_t eq = record.find('=');
        if (eq == std::string_view::npos) return std::unexpected(damaged("invalid PAX header"));
        std::string_view key = record.substr(0, eq), value = record.substr(eq + 1);
        if (key.starts_with("GNU.sparse.")) out.gnu_sparse = true;
        if (key == "path") {
            out.path = std::string(value);
        } else if (key == "size") {
            std::uint64_t size = 0;
            // Nineteen decimal digits always fit in 64 bits, so the sum below cannot overflow.
            if (value.empty() || value.size() > 19) return std::unexpected(damaged("invalid PAX size"));
            for (char c : value) {
                if (c < '0' || c > '9') return std::unexpected(damaged("invalid PAX size"));
                size = size * 10 + static_cast<std::uint64_t>(c - '0');
            }
            out.size = size;
        }
    }
    return {};
}

}  // namespace

// The data of one entry, borrowed from the shared stream. It never reads past the entry's size, so
// the next header stays untouched.
class TarReader::DataReader final : public ByteReader {
public:
    DataReader(ByteReader& stream, std::uint64_t size)
        : stream_(stream)
        , left_(size)
        , padding_(padding_of(size))
    {
    }

    IoResult<std::size_t> read(std::span<std::byte> buffer) override
    {
        if (left_ == 0 || buffer.empty()) return 0;
        std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(left_, buffer.size()));
        std::size_t n = TRY(stream_.read(buffer.first(want)));
        // Bytes are still owed here, so an ended stream is an error, not the end of the entry.
        if (n == 0) return std::unexpected(damaged("unexpected end of tar data"));
        left_ -= n;
        return n;
    }

    // Drops the rest of the data and the padding after it.
    IoResult<void> skip_rest()
    {
        std::array<std::byte, 8192> scratch;
        while (left_ > 0)
            TRY(read(scratch));
        while (padding_ > 0) {
            // Padding is at most 511 bytes and so fits the scratch buffer.
            std::size_t n = TRY(stream_.read(std::span(scratch).first(static_cast<std::size_t>(padding_))));
            if (n == 0) return std::unexpected(damaged("unexpected end of tar data"));
            padding_ -= n;
        }
        return {};
    }

    // The whole (small) data as text.
    IoResult<std::string> read_all()
    {
        // Allocates the declared size up front, so the caller must cap it first.
        std::string out(static_cast<std::size_t>(left_), '\0');
        std::size_t got = TRY(read_fully(*this, std::as_writable_bytes(std::span(out))));
        out.resize(got);
        return out;
    }

private:
    ByteReader& stream_;
    std::uint64_t left_;
    std::uint64_t padding_;
};

TarReader::TarReader(std::unique_ptr<ByteReader> stream)
    : stream_(std::move(stream))
{
}
TarReader::~TarReader() = default;
TarReader::TarReader(TarReader&&) noexcept = default;
TarReader& TarReader::operator=(TarReader&&) noexcept = default;

// Call it only after next() has returned an entry; the reference is good until next() is called
// again.
ByteReader& TarReader::data()
{
    return *data_;
}

// Loops past extension headers until a real entry comes. The collected values are local to the
// call, so they apply to that one entry.
IoResult<std::optional<TarEntry>> TarReader::next()
{
    if (ended_) return std::optional<TarEntry> {};
    PaxValues pax;
    std::optional<std::string> long_name;
    for (;;) {
        if (data_) {
            TRY(data_->skip_rest());
            data_.reset();
        }
        Block b;
        std::size_t got = TRY(read_fully(*stream_, b));
        // The end: zero blocks, or a stream that simply stops between entries.
        if ((got == 0 || (got == block_size && all_zero(b))) && !long_name && !pax.path && !pax.size) {
            ended_ = true;
            return std::optional<TarEntry> {};
        }
        // A stream that ends while an extension header still waits for its entry also lands here.
        // A zero block at that point fails the checksum instead: its sum is 8 * 32 = 256, but it
        // stores 0.
        if (got < block_size) return std::unexpected(damaged("truncated tar header"));
        TRY(check_checksum(b));

        TarEntry e;
        e.type = std::to_integer<char>(b[156]);
        e.size = TRY(number_field(b, 124, 12));
        data_ = std::make_unique<DataReader>(*stream_, e.size);

        // Other types are returned as they are, a global PAX header ('g') included; plan_tar
        // refuses that one.
        if (e.type == 'L' || e.type == 'K' || e.type == 'x') {
            if (e.size > max_extension_bytes) return std::unexpected(damaged("tar extension header is too large"));
            std::string text = TRY(data_->read_all());
            if (e.type == 'L')
                long_name = text.substr(0, text.find('\0'));
            else if (e.type == 'x')
                TRY(parse_pax(text, pax));
            continue;  // a long link name is read and dropped: links are never extracted
        }

        e.gnu_sparse = pax.gnu_sparse;
        if (pax.size) {
            e.size = *pax.size;
            // The PAX size replaces the header's, so the data and padding lengths must be worked
            // out anew. Nothing has been read from the old reader yet, so the stream is still at
            // the first data byte.
            data_ = std::make_unique<DataReader>(*stream_, e.size);
        }
        // A PAX path wins over a GNU long name, and both win over the name in the header, which
        // may be cut to its 100 bytes.
        if (pax.path) {
            e.path = *pax.path;
        } else if (long_name) {
            e.path = *long_name;
        } else {
            std::string_view name = field(b, 0, 100);
            // POSIX ustar ("ustar\0") has a prefix field; GNU ("ustar  ") uses
            // those bytes for other things.
            bool posix = std::memcmp(b.data() + 257, "ustar\0", 6) == 0;
            std::string_view prefix = posix ? field(b, 345, 155) : std::string_view {};
            // A path too long for the name field is split: prefix "src" and name "a.c" give
            // "src/a.c".
            e.path = prefix.empty() ? std::string(name) : std::string(prefix) + "/" + std::string(name);
        }
        return std::optional<TarEntry> { std::move(e) };
    }
}

}  // namespace halvex
