/*
 * Fills a buffer by repeated short reads; a count below its size means the stream ended.
 */
#include "archive/byte_reader.hpp"

#include "base/try.hpp"

namespace halvex {

IoResult<std::size_t> read_fully(ByteReader& reader, std::span<std::byte> buffer)
{
    std::size_t got = 0;
    while (got < buffer.size()) {
        std::size_t n = TRY(reader.read(buffer.subspan(got)));
        if (n == 0) break;
        got += n;
    }
    return got;
}

}  // namespace halvex
