/*
 * Reads a deflate stream through a fixed input buffer: read() refills it from the source only when
 * the decoder has used up the last chunk, and has the decoder write straight into the caller's
 * buffer. The unread input and the two end flags carry the position from one call to the next.
 */
#include "archive/inflate.hpp"

#include "base/try.hpp"

namespace halvex {

InflatingReader::InflatingReader(std::unique_ptr<ByteReader> source, std::unique_ptr<Inflater> inflater,
    DeflateWrapper wrapper, std::size_t input_bytes)
    : source_(std::move(source))
    , inflater_(std::move(inflater))
    , wrapper_(wrapper)
    , input_(input_bytes)
{
}

IoResult<std::unique_ptr<InflatingReader>> InflatingReader::open(
    std::unique_ptr<ByteReader> source, DeflateWrapper wrapper, std::size_t input_bytes)
{
    auto inflater = TRY(make_inflater(wrapper));
    return std::unique_ptr<InflatingReader>(
        new InflatingReader(std::move(source), std::move(inflater), wrapper, input_bytes));
}

IoError InflatingReader::invalid(const IoError& cause) const
{
    // Only gzip errors keep the decoder's own reason; raw data gets one fixed text.
    if (wrapper_ == DeflateWrapper::Gzip)
        return io_error(IoErrorKind::InvalidData, "invalid gzip data: " + cause.message);
    return io_error(IoErrorKind::InvalidData, "invalid deflate data");
}

IoResult<std::size_t> InflatingReader::read(std::span<std::byte> buffer)
{
    if (finished_ || buffer.empty()) return 0;
    for (;;) {
        if (pending_.empty() && !source_ended_) {
            std::size_t n = TRY(source_->read(input_));
            source_ended_ = n == 0;
            pending_ = std::span<const std::byte>(input_).first(n);
        }
        // Runs without input too once the source has ended, so that output the decoder still holds
        // is delivered.
        auto step = inflater_->inflate(pending_, buffer);
        if (!step) return std::unexpected(invalid(step.error()));
        pending_ = pending_.subspan(step->consumed);
        if (step->ended) finished_ = true;
        // A step that only took in input, such as part of a header, must loop: returning 0 would
        // tell the caller the data has ended.
        if (step->produced > 0 || finished_) return step->produced;
        // No output and nothing left to feed it: the stream stops short.
        if (step->consumed == 0 && pending_.empty() && source_ended_)
            return std::unexpected(io_error(IoErrorKind::InvalidData,
                wrapper_ == DeflateWrapper::Gzip ? "truncated gzip stream" : "truncated deflate data"));
    }
}

}  // namespace halvex
