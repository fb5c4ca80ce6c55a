#pragma once
// A source of bytes read front to back: a file, a decompressor, an archive
// member. The readers of the archive formats are stacked from these.

#include "base/io_error.hpp"
#include "platform/fs.hpp"

#include <cstddef>
#include <span>
#include <utility>

namespace halvex {

class ByteReader {
public:
    virtual ~ByteReader() = default;
    // Up to buffer.size() bytes; 0 at the end of the stream.
    virtual IoResult<std::size_t> read(std::span<std::byte> buffer) = 0;
};

class FileByteReader final : public ByteReader {
public:
    explicit FileByteReader(platform::File file)
        : file_(std::move(file))
    {
    }
    IoResult<std::size_t> read(std::span<std::byte> buffer) override { return file_.read(buffer); }

private:
    platform::File file_;
};

// Reads until the buffer is full or the stream ends; the count read.
IoResult<std::size_t> read_fully(ByteReader& reader, std::span<std::byte> buffer);

}  // namespace halvex
