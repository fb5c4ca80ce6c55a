// libFuzzer target: the zip reader over arbitrary bytes, every member read.
// What it opens has unique names and members that lie apart inside the
// input; a member gives no more than its declared size, and exactly that
// when it reads to its end.

#include "archive/entries.hpp"
#include "fuzz/memory_source.hpp"
#include "fuzz/properties.hpp"

#include <algorithm>
#include <set>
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    constexpr std::uint64_t cap = 16 << 20;
    auto zip = ZipReader::open(std::make_unique<fuzz::MemorySource>(std::span(data, size)));
    if (!zip) return 0;
    check_layout(*zip, size);
    for (std::size_t i = 0; i < zip->entry_count(); ++i) {
        const ZipEntry& e = zip->entry(i);
        (void)e.unix_mode();
        (void)validate_entry_name(zip_name_text(e.name), ExtractionLimits {});
        auto member = zip->open_entry(i);
        if (!member) continue;
        fuzz::Drained read = fuzz::drain(**member, cap);
        require(read.bytes <= e.uncompressed_size, "a member gives no more than its declared size");
        if (read.ended) require(read.bytes == e.uncompressed_size, "a member read to its end gives its declared size");
    }
    return 0;
}
