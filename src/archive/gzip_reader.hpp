#pragma once
// The data of the first gzip member of a stream; its header and its CRC-32
// and size trailer are verified, and what follows the member is never read.

#include "archive/byte_reader.hpp"

#include <memory>
#include <vector>

namespace halvex {

class GzipReader final : public ByteReader {
public:
    explicit GzipReader(std::unique_ptr<ByteReader> inner);
    ~GzipReader() override;
    GzipReader(const GzipReader&) = delete;
    GzipReader& operator=(const GzipReader&) = delete;

    IoResult<std::size_t> read(std::span<std::byte> buffer) override;

private:
    struct State;
    std::unique_ptr<ByteReader> inner_;
    std::unique_ptr<State> state_;
};

}  // namespace halvex
