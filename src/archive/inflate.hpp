#pragma once
// Deflate decoding behind one small interface, so that the zip and gzip
// readers do not care which library inflates; and the one CRC-32 of the
// archive readers.

#include "archive/byte_reader.hpp"

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace halvex {

enum class DeflateWrapper {
    Raw,  // a zip member's data
    Gzip,  // one gzip member: header, data, CRC-32 and size trailer verified
};

// One deflate stream being decoded.
class Inflater {
public:
    struct Step {
        std::size_t consumed = 0;
        std::size_t produced = 0;
        bool ended = false;  // the stream (with its gzip trailer) is complete
    };

    virtual ~Inflater() = default;
    // Decodes what it can of `input` into `output`. An error is invalid data;
    // its text names the fault ("incorrect data check", ...).
    virtual IoResult<Step> inflate(std::span<const std::byte> input, std::span<std::byte> output) = 0;
    // The CRC-32 of everything produced so far.
    virtual std::uint32_t output_crc() const = 0;
};

IoResult<std::unique_ptr<Inflater>> make_inflater(DeflateWrapper wrapper);

// The CRC-32 of zip and gzip, continued over `data` (start with 0).
std::uint32_t crc32_update(std::uint32_t crc, std::span<const std::byte> data);

// The decoded bytes of a deflate stream read from `source` through an input
// buffer of `input_bytes`; whatever follows the stream is never read.
class InflatingReader final : public ByteReader {
public:
    static IoResult<std::unique_ptr<InflatingReader>> open(
        std::unique_ptr<ByteReader> source, DeflateWrapper wrapper, std::size_t input_bytes);

    IoResult<std::size_t> read(std::span<std::byte> buffer) override;
    bool finished() const { return finished_; }
    std::uint32_t output_crc() const { return inflater_->output_crc(); }

private:
    InflatingReader(std::unique_ptr<ByteReader> source, std::unique_ptr<Inflater> inflater, DeflateWrapper wrapper,
        std::size_t input_bytes);
    IoError invalid(const IoError& cause) const;

    std::unique_ptr<ByteReader> source_;
    std::unique_ptr<Inflater> inflater_;
    DeflateWrapper wrapper_;
    std::vector<std::byte> input_;
    std::span<const std::byte> pending_;
    bool source_ended_ = false;
    bool finished_ = false;
};

}  // namespace halvex
