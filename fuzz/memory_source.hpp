#pragma once
// The fuzz input as the byte sources the readers take.

#include "archive/zip_reader.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <span>

namespace halvex::fuzz {

class MemorySource final : public RandomAccessSource {
public:
    explicit MemorySource(std::span<const std::uint8_t> data)
        : data_(data)
    {
    }
    IoResult<std::uint64_t> size() override { return data_.size(); }
    IoResult<std::size_t> read_at(std::uint64_t offset, std::span<std::byte> buffer) override
    {
        // Has to come before the subtraction below, which would wrap for an offset past the end.
        if (offset >= data_.size()) return 0;
        std::size_t n = std::min<std::uint64_t>(buffer.size(), data_.size() - offset);
        std::memcpy(buffer.data(), data_.data() + offset, n);
        return n;
    }

private:
    std::span<const std::uint8_t> data_;
};

class MemoryReader final : public ByteReader {
public:
    explicit MemoryReader(std::span<const std::uint8_t> data)
        : data_(data)
    {
    }
    IoResult<std::size_t> read(std::span<std::byte> buffer) override
    {
        // pos_ never passes the size, so the subtraction can't wrap; at the end it gives 0, which
        // callers take as end of stream.
        std::size_t n = std::min(buffer.size(), data_.size() - pos_);
        std::memcpy(buffer.data(), data_.data() + pos_, n);
        pos_ += n;
        return n;
    }

private:
    std::span<const std::uint8_t> data_;
    std::size_t pos_ = 0;
};

struct Drained {
    std::uint64_t bytes = 0;
    bool ended = false;  // the reader said "no more" rather than failing
    std::uint64_t digest = 14695981039346656037ull;  // FNV-1a of the bytes, to compare two readings

    bool operator==(const Drained&) const = default;
};

// Reads a member to its end or error, at most `cap` bytes.
inline Drained drain(ByteReader& reader, std::uint64_t cap)
{
    static std::byte buffer[64 * 1024];
    Drained out;
    while (out.bytes < cap) {
        auto n = reader.read(buffer);
        if (!n) return out;
        if (*n == 0) {
            out.ended = true;
            return out;
        }
        out.bytes += *n;
        for (std::size_t i = 0; i < *n; ++i)
            out.digest = (out.digest ^ std::to_integer<std::uint8_t>(buffer[i])) * 1099511628211ull;
    }
    return out;
}

}  // namespace halvex::fuzz
