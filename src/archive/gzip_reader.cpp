/*
 * Decompresses one gzip member pulled from an inner reader, decoding only as the caller asks for
 * bytes. The constructor starts the zlib stream, read refills the input buffer when it runs empty
 * and the destructor releases zlib's state. Input that is not yet decoded stays in State between
 * reads. A failed start is remembered and reported by read, since the constructor returns no
 * result.
 */
#include "archive/gzip_reader.hpp"

#include "try.hpp"

#include <algorithm>
#include <zlib.h>

namespace halvex {

struct GzipReader::State {
    static constexpr std::size_t kInputBytes = 32 * 1024;
    z_stream stream {};
    bool initialised = false;
    bool finished = false;
    bool input_ended = false;
    std::vector<std::byte> input = std::vector<std::byte>(kInputBytes);
};

GzipReader::GzipReader(std::unique_ptr<ByteReader> inner)
    : inner_(std::move(inner))
    , state_(std::make_unique<State>())
{
    // 16 + window bits: a gzip wrapper, not a zlib one.
    state_->initialised = inflateInit2(&state_->stream, 16 + MAX_WBITS) == Z_OK;
}

GzipReader::~GzipReader()
{
    if (state_->initialised) inflateEnd(&state_->stream);
}

IoResult<std::size_t> GzipReader::read(std::span<std::byte> buffer)
{
    State& s = *state_;
    if (!s.initialised) return std::unexpected(io_error(IoErrorKind::Other, "cannot start the gzip decoder"));
    if (s.finished || buffer.empty()) return 0;
    s.stream.next_out = reinterpret_cast<Bytef*>(buffer.data());
    s.stream.avail_out = static_cast<uInt>(std::min<std::size_t>(buffer.size(), 1u << 30));
    uInt capacity = s.stream.avail_out;
    // Header bytes can be consumed without giving output, so the loop goes on until something is
    // decoded: returning 0 would tell the caller that the data has ended.
    while (s.stream.avail_out == capacity) {
        if (s.stream.avail_in == 0 && !s.input_ended) {
            std::size_t n = TRY(inner_->read(s.input));
            if (n == 0) s.input_ended = true;
            s.stream.next_in = reinterpret_cast<Bytef*>(s.input.data());
            s.stream.avail_in = static_cast<uInt>(n);
        }
        int rc = inflate(&s.stream, Z_NO_FLUSH);
        if (rc == Z_STREAM_END) {
            s.finished = true;
            break;
        }
        // Z_BUF_ERROR only says that inflate made no progress. It is harmless while more input can
        // come, but once the source has ended the member is cut short.
        if (rc == Z_BUF_ERROR && s.stream.avail_in == 0 && s.input_ended)
            return std::unexpected(io_error(IoErrorKind::InvalidData, "truncated gzip stream"));
        if (rc != Z_OK && rc != Z_BUF_ERROR)
            return std::unexpected(io_error(IoErrorKind::InvalidData,
                std::string("invalid gzip data: ") + (s.stream.msg ? s.stream.msg : "error")));
    }
    return capacity - s.stream.avail_out;
}

}  // namespace halvex
