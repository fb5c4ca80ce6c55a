/*
 * Gathers a file in pieces of up to 64 KiB until a read gives zero bytes; a failed read discards
 * what was gathered.
 */
#include "files/read_file.hpp"

#include "base/try.hpp"
#include "platform/fs.hpp"

namespace halvex {

IoResult<std::string> read_whole_file(const std::filesystem::path& path)
{
    auto file = TRY(platform::File::open(path, platform::File::Mode::Read));
    std::string bytes;
    char buffer[64 * 1024];
    for (;;) {
        std::size_t got = TRY(file.read(std::as_writable_bytes(std::span(buffer))));
        if (got == 0) return bytes;
        bytes.append(buffer, got);
    }
}

}  // namespace halvex
