// The inflater and CRC-32 over Intel's ISA-L, measured faster than zlib on
// both targets (bench/archive).

#include "archive/inflate.hpp"

#include <isa-l/crc.h>
#include <isa-l/igzip_lib.h>

namespace halvex {
namespace {

// Texts for ISA-L return codes. InflatingReader appends them to "invalid gzip data: " but leaves
// them out for raw data; a code not listed here becomes "error".
const char* isal_fault(int rc)
{
    switch (rc) {
    case ISAL_INVALID_BLOCK:
        return "invalid block";
    case ISAL_INVALID_SYMBOL:
        return "invalid code";
    case ISAL_INVALID_LOOKBACK:
        return "invalid distance too far back";
    case ISAL_INVALID_WRAPPER:
        return "incorrect header check";
    case ISAL_UNSUPPORTED_METHOD:
        return "unknown compression method";
    case ISAL_INCORRECT_CHECKSUM:
        return "incorrect data check";
    case ISAL_NEED_DICT:
        return "a preset dictionary is needed";
    default:
        return "error";
    }
}

class IsalInflater final : public Inflater {
public:
    explicit IsalInflater(DeflateWrapper wrapper)
        : flags_unchecked_(wrapper == DeflateWrapper::Gzip)
    {
        isal_inflate_init(&state_);
        // Raw data still gets the running CRC-32, which the zip reader checks.
        state_.crc_flag = wrapper == DeflateWrapper::Gzip ? ISAL_GZIP : ISAL_GZIP_NO_HDR;
    }

    IoResult<Step> inflate(std::span<const std::byte> input, std::span<std::byte> output) override
    {
        constexpr std::size_t max_chunk = 1u << 30;
        // ISA-L ignores the reserved bits of the header's FLG byte, which a
        // gzip decoder must refuse.
        if (flags_unchecked_ && consumed_ + input.size() > flag_offset) {
            auto flags = std::to_integer<unsigned>(input[flag_offset - consumed_]);
            if (flags & 0xE0u) return std::unexpected(io_error(IoErrorKind::InvalidData, "unknown header flags set"));
            flags_unchecked_ = false;
        }
        state_.next_in = reinterpret_cast<std::uint8_t*>(const_cast<std::byte*>(input.data()));
        state_.avail_in = static_cast<std::uint32_t>(std::min(input.size(), max_chunk));
        state_.next_out = reinterpret_cast<std::uint8_t*>(output.data());
        state_.avail_out = static_cast<std::uint32_t>(std::min(output.size(), max_chunk));
        std::uint32_t in_before = state_.avail_in, out_before = state_.avail_out;
        int rc = isal_inflate(&state_);
        if (rc < 0) return std::unexpected(io_error(IoErrorKind::InvalidData, isal_fault(rc)));
        consumed_ += in_before - state_.avail_in;
        return Step { in_before - state_.avail_in, out_before - state_.avail_out,
            state_.block_state == ISAL_BLOCK_FINISH };
    }

    std::uint32_t output_crc() const override { return state_.crc; }

private:
    static constexpr std::uint64_t flag_offset = 3;  // after the magic and the method

    inflate_state state_ {};
    bool flags_unchecked_;
    std::uint64_t consumed_ = 0;  // input bytes taken so far
};

}  // namespace

IoResult<std::unique_ptr<Inflater>> make_inflater(DeflateWrapper wrapper)
{
    return std::make_unique<IsalInflater>(wrapper);
}

// A result can be passed back in as `crc` to go on with the next piece of the same data.
std::uint32_t crc32_update(std::uint32_t crc, std::span<const std::byte> data)
{
    return crc32_gzip_refl(crc, reinterpret_cast<const unsigned char*>(data.data()), data.size());
}

}  // namespace halvex
