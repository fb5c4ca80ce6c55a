// libFuzzer target: the zip reader over arbitrary bytes, every member read.
// What it opens has unique names and members that lie apart inside the
// input; a member gives no more than its declared size, and exactly that
// when it reads to its end; the mode read from an entry's attributes keeps
// the promises the link and special-file check relies on; an entry name the
// entry-name rule accepts yields safe components; and the same bytes opened
// twice give the same entries, modes and members in the same order.

#include "archive/entries.hpp"
#include "fuzz/entry_names.hpp"
#include "fuzz/memory_source.hpp"
#include "fuzz/properties.hpp"

#include <algorithm>
#include <optional>
#include <set>
#include <tuple>
#include <utility>
#include <vector>

namespace {

using namespace halvex;
using fuzz::require;

void check_layout(const ZipReader& zip, std::size_t size)
{
    std::set<std::string> names;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> extents;
    for (std::size_t i = 0; i < zip.entry_count(); ++i) {
        const ZipEntry& e = zip.entry(i);
        require(names.insert(e.name).second, "entry names are unique");
        require(
            e.local_header_offset < e.data_start && e.data_start <= size && e.compressed_size <= size - e.data_start,
            "a member lies inside the input");
        extents.emplace_back(e.local_header_offset, e.data_start + e.compressed_size);
    }
    std::sort(extents.begin(), extents.end());
    for (std::size_t i = 1; i < extents.size(); ++i)
        require(extents[i - 1].second <= extents[i].first, "members do not overlap");
}

void check_mode(const ZipEntry& e)
{
    auto mode = e.unix_mode();
    std::uint32_t attributes = e.external_attributes, upper = attributes >> 16;
    unsigned system = e.version_made_by >> 8;
    if (attributes == 0) {
        require(!mode, "no attributes give no mode");
        return;
    }
    if (system == 0) {  // MS-DOS: the low byte's folder and read-only bits
        require(mode && (*mode & 0170000) == ((attributes & 0x10) ? 0040000u : 0100000u),
            "an MS-DOS entry is a folder exactly when its folder bit is set, else a file");
        require(((*mode & 0222) == 0) == ((attributes & 0x01) != 0),
            "an MS-DOS entry is read-only exactly when its read-only bit is set");
    } else {
        require(mode.has_value() == (system == 3 || upper != 0),
            "a mode is there for every Unix entry, and for another system's when the upper half is not 0");
        require(!mode || (*mode & ~upper) == 0, "a mode holds only bits of the attributes' upper half");
    }
    if (mode && (system == 0 || system == 3))
        require((*mode & ~0177777u) == 0 && (*mode & 07000) == 0,
            "an MS-DOS or Unix mode has no set-user, set-group or sticky bit");
}

auto fields(const ZipEntry& e)
{
    return std::tie(e.name, e.version_made_by, e.flags, e.method, e.mod_time, e.mod_date, e.crc32, e.compressed_size,
        e.uncompressed_size, e.external_attributes, e.local_header_offset, e.data_start);
}

struct ReadEntry {
    ZipEntry entry;
    std::optional<std::uint32_t> mode;
    std::optional<fuzz::Drained> data;  // none when the member does not open

    bool operator==(const ReadEntry& o) const
    {
        return fields(entry) == fields(o.entry) && mode == o.mode && data == o.data;
    }
};

// Every entry and member, checked; none when the archive does not open.
std::optional<std::vector<ReadEntry>> read_archive(std::span<const std::uint8_t> input)
{
    constexpr std::uint64_t cap = 16 << 20;
    auto zip = ZipReader::open(std::make_unique<fuzz::MemorySource>(input));
    if (!zip) return std::nullopt;
    check_layout(*zip, input.size());
    std::vector<ReadEntry> out;
    for (std::size_t i = 0; i < zip->entry_count(); ++i) {
        const ZipEntry& e = zip->entry(i);
        check_mode(e);
        ReadEntry read { e, e.unix_mode(), std::nullopt };
        if (auto member = zip->open_entry(i)) {
            read.data = fuzz::drain(**member, cap);
            require(read.data->bytes <= e.uncompressed_size, "a member gives no more than its declared size");
            if (read.data->ended)
                require(read.data->bytes == e.uncompressed_size, "a member read to its end gives its declared size");
        }
        out.push_back(std::move(read));
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    auto first = read_archive(std::span(data, size));
    require(first == read_archive(std::span(data, size)), "the same bytes opened twice give the same entries");
    if (!first) return 0;
    for (const ReadEntry& e : *first)
        fuzz::check_entry_name(zip_name_text(e.entry.name));
    return 0;
}
