// libFuzzer target: the tar reader (through gzip when the input starts with
// its signature) under a small expansion allowance, every entry read. An
// entry's data is never longer than its size, and exactly that long when it
// reads to its end; extension headers are folded into the entry after them,
// never entries of their own; an entry name the entry-name rule accepts
// yields safe components; and the same bytes read twice give the same
// entries (types, sizes, names, data) in the same order and end the same way.

#include "archive/inflate.hpp"
#include "archive/tar_extract.hpp"
#include "fuzz/entry_names.hpp"
#include "fuzz/memory_source.hpp"
#include "fuzz/properties.hpp"

#include <vector>

namespace {

using namespace halvex;
using fuzz::require;

struct ReadEntry {
    TarEntry entry;
    fuzz::Drained data;

    bool operator==(const ReadEntry& o) const
    {
        return entry.type == o.entry.type && entry.size == o.entry.size && entry.path == o.entry.path
            && entry.gnu_sparse == o.entry.gnu_sparse && data == o.data;
    }
};

struct ReadArchive {
    std::vector<ReadEntry> entries;
    std::string error;  // of the failure that ended the reading; empty at a clean end

    bool operator==(const ReadArchive&) const = default;
};

ReadArchive read_archive(std::span<const std::uint8_t> input)
{
    constexpr std::uint64_t cap = 16 << 20;
    ReadArchive out;
    std::unique_ptr<ByteReader> stream = std::make_unique<fuzz::MemoryReader>(input);
    if (input.size() >= 2 && input[0] == 0x1F && input[1] == 0x8B) {
        auto gzip = InflatingReader::open(std::move(stream), DeflateWrapper::Gzip, 32 * 1024);
        if (!gzip) {
            out.error = gzip.error().message;
            return out;
        }
        stream = std::move(*gzip);
    }
    stream = std::make_unique<ExpansionLimitedReader>(std::move(stream), 64 << 20);
    TarReader tar(std::move(stream));
    for (int i = 0; i < 10000; ++i) {
        auto entry = tar.next();
        if (!entry) out.error = entry.error().message;
        if (!entry || !*entry) break;
        const TarEntry& e = **entry;
        require(e.type != 'x' && e.type != 'L' && e.type != 'K', "extension headers are never entries");
        fuzz::Drained read = fuzz::drain(tar.data(), cap);
        require(read.bytes <= e.size, "an entry gives no more than its size");
        if (read.ended) require(read.bytes == e.size, "an entry read to its end gives its size");
        out.entries.push_back({ e, read });
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    ReadArchive first = read_archive(std::span(data, size));
    require(first == read_archive(std::span(data, size)), "the same bytes read twice give the same entries");
    for (const ReadEntry& e : first.entries)
        fuzz::check_entry_name(e.entry.path);
    return 0;
}
