// libFuzzer target: the tar reader (through gzip when the input starts with
// its signature) under a small expansion allowance, every entry read. An
// entry's data is never longer than its size, and exactly that long when it
// reads to its end.

#include "archive/inflate.hpp"
#include "archive/tar_extract.hpp"
#include "fuzz/memory_source.hpp"
#include "fuzz/properties.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace halvex;
    using fuzz::require;
    constexpr std::uint64_t cap = 16 << 20;
    std::unique_ptr<ByteReader> stream = std::make_unique<fuzz::MemoryReader>(std::span(data, size));
    if (size >= 2 && data[0] == 0x1F && data[1] == 0x8B) {
        auto gzip = InflatingReader::open(std::move(stream), DeflateWrapper::Gzip, 32 * 1024);
        if (!gzip) return 0;
        stream = std::move(*gzip);
    }
    stream = std::make_unique<ExpansionLimitedReader>(std::move(stream), 64 << 20);
    TarReader tar(std::move(stream));
    for (int i = 0; i < 10000; ++i) {
        auto entry = tar.next();
        if (!entry || !*entry) break;
        fuzz::Drained read = fuzz::drain(tar.data(), cap);
        require(read.bytes <= (*entry)->size, "an entry gives no more than its size");
        if (read.ended) require(read.bytes == (*entry)->size, "an entry read to its end gives its size");
    }
    return 0;
}
