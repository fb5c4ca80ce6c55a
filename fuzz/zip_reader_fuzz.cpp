// libFuzzer target: the zip reader over arbitrary bytes, every member read.

#include "archive/entries.hpp"
#include "fuzz/memory_source.hpp"

// Refused archives and members are normal outcomes here, so errors are dropped and the result is
// 0. A finding is a crash or a sanitizer report raised while the reader works.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace halvex;
    auto zip = ZipReader::open(std::make_unique<fuzz::MemorySource>(std::span(data, size)));
    if (!zip) return 0;
    for (std::size_t i = 0; i < zip->entry_count(); ++i) {
        const ZipEntry& e = zip->entry(i);
        (void)e.unix_mode();
        (void)validate_entry_name(zip_name_text(e.name), ExtractionLimits {});
        auto member = zip->open_entry(i);
        if (member) fuzz::drain(**member, 16 << 20);
    }
    return 0;
}
