#pragma once
// Unpacking a tar or tar.gz in two passes: the first reads every header and
// byte and plans, the second, after the plan checks, writes.

#include "archive/byte_reader.hpp"
#include "archive/entries.hpp"
#include "archive/tar_reader.hpp"

#include <cstdint>
#include <filesystem>
#include <memory>

namespace halvex {

// Hands out at most a fixed number of bytes of another reader; one byte more
// is the error "tar expansion limit exceeded".
class ExpansionLimitedReader final : public ByteReader {
public:
    ExpansionLimitedReader(std::unique_ptr<ByteReader> inner, std::uint64_t allowance)
        : inner_(std::move(inner))
        , remaining_(allowance)
    {
    }
    IoResult<std::size_t> read(std::span<std::byte> buffer) override;

private:
    std::unique_ptr<ByteReader> inner_;
    std::uint64_t remaining_;
};

// The bytes a tar stream may expand to: the whole budget plus the headers
// and padding of the largest entry count.
std::uint64_t tar_expansion_allowance(std::uint64_t max_entries, std::uint64_t max_total_bytes);

Result<TarReader> open_tar_stream(
    const std::filesystem::path& archive, bool gzip, std::uint64_t max_entries, std::uint64_t max_total_bytes);

Result<void> extract_tar(const std::filesystem::path& archive, bool gzip, const std::filesystem::path& destination,
    std::uint64_t& remaining_total, const ExtractionLimits& limits);

}  // namespace halvex
