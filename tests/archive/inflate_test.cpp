/*
 * Checks that InflatingReader gives the right bytes, checksum and error text however its input is
 * split up. The tests compress a text with the archive_writer helpers, PieceReader hands it on in
 * pieces, and inflate_all reads until it gets 0 bytes and then requires finished(). Input and
 * output piece sizes are set separately, so that state carried from one read to the next is tested
 * on both sides.
 */
#include "archive/inflate.hpp"
#include "base/try.hpp"
#include "support/archive_writer.hpp"

#include <algorithm>
#include <cstring>
#include <gtest/gtest.h>

namespace halvex {
namespace {

// Hands out a text in pieces of at most `piece` bytes.
class PieceReader final : public ByteReader {
public:
    PieceReader(std::string text, std::size_t piece)
        : text_(std::move(text))
        , piece_(piece)
    {
    }
    IoResult<std::size_t> read(std::span<std::byte> buffer) override
    {
        // pos_ never passes the end, so the subtraction cannot wrap; once it is there, n is 0,
        // which means end of input.
        std::size_t n = std::min({ piece_, buffer.size(), text_.size() - pos_ });
        std::memcpy(buffer.data(), text_.data() + pos_, n);
        pos_ += n;
        return n;
    }
    std::size_t position() const { return pos_; }

private:
    std::string text_;
    std::size_t piece_, pos_ = 0;
};

std::string sample(std::size_t size)
{
    // Repeats and noise, so that the data has matches and literals.
    std::string s;
    std::uint32_t x = 12345;
    while (s.size() < size) {
        x = x * 1103515245 + 12345;
        // True when the top two bits are 0, about one step in four. The character added next
        // ranges from 'A' to 'r' (65 + 49 = 114).
        if (x >> 30 == 0) s += "a repeated phrase, ";
        s += static_cast<char>('A' + (x >> 16) % 50);
    }
    // The last step can add up to 20 characters and overshoot, so the text is cut to size.
    s.resize(size);
    return s;
}

IoResult<std::string> inflate_all(
    std::string compressed, DeflateWrapper wrapper, std::size_t in_piece, std::size_t out_piece)
{
    auto reader = TRY(InflatingReader::open(
        std::make_unique<PieceReader>(std::move(compressed), in_piece), wrapper, std::max<std::size_t>(in_piece, 16)));
    std::string out;
    std::vector<std::byte> buffer(out_piece);
    for (;;) {
        std::size_t n = TRY(reader->read(buffer));
        if (n == 0) break;
        out.append(reinterpret_cast<const char*>(buffer.data()), n);
    }
    // Getting 0 bytes does not by itself prove that the stream reached its proper end.
    if (!reader->finished()) return std::unexpected(io_error(IoErrorKind::Other, "ended without finishing"));
    return out;
}

TEST(Crc32, StandardValueAndContinuation)
{
    std::string text = "123456789";
    auto bytes = std::as_bytes(std::span(text));
    EXPECT_EQ(crc32_update(0, bytes), 0xCBF43926u);
    std::uint32_t crc = 0;
    // Pieces of 2, 2, 2, 2 and 1 bytes: feeding each result back in must equal one pass over the
    // whole.
    for (std::size_t i = 0; i < bytes.size(); i += 2)
        crc = crc32_update(crc, bytes.subspan(i, std::min<std::size_t>(2, bytes.size() - i)));
    EXPECT_EQ(crc, 0xCBF43926u);
    EXPECT_EQ(crc32_update(7, {}), 7u);
}

TEST(InflatingReader, AnyInputAndOutputPiecesGiveTheSameBytesAndCrc)
{
    const std::string data = sample(300'000);
    const std::pair<std::size_t, std::size_t> pieces[]
        = { { 1, 1 }, { 1, 7 }, { 3, 65536 }, { 65536, 1 }, { 32768, 8192 }, { 1 << 20, 1 << 20 } };
    for (auto [in_piece, out_piece] : pieces) {
        for (DeflateWrapper wrapper : { DeflateWrapper::Raw, DeflateWrapper::Gzip }) {
            std::string compressed = wrapper == DeflateWrapper::Raw ? test::deflate_raw(data) : test::gzip(data);
            // 1-byte pieces on both sides are slow: a shorter text shows the same.
            std::string expected = data;
            if (in_piece == 1 && out_piece == 1) {
                expected = data.substr(0, 20'000);
                compressed = wrapper == DeflateWrapper::Raw ? test::deflate_raw(expected) : test::gzip(expected);
            }
            auto out = inflate_all(compressed, wrapper, in_piece, out_piece);
            ASSERT_TRUE(out) << in_piece << "/" << out_piece << ": " << out.error().message;
            EXPECT_TRUE(*out == expected) << in_piece << "/" << out_piece;
        }
    }
}

// Raw deflate, unlike gzip, carries no checksum, so the reader's CRC is compared with one computed
// separately from the text.
TEST(InflatingReader, TheRawCrcIsThatOfTheOutput)
{
    const std::string data = sample(100'000);
    auto reader = InflatingReader::open(
        std::make_unique<PieceReader>(test::deflate_raw(data), 4096), DeflateWrapper::Raw, 4096);
    ASSERT_TRUE(reader);
    std::vector<std::byte> buffer(10'000);
    // An error ends the loop too; the CRC then covers only part of the text and the check below
    // fails.
    while ((*reader)->read(buffer).value_or(0) > 0) { }
    EXPECT_EQ((*reader)->output_crc(), test::crc32_of(data));
}

TEST(InflatingReader, DamagedStreams)
{
    const std::string data = sample(50'000);
    std::string gz = test::gzip(data);
    std::string raw = test::deflate_raw(data);
    std::string bad_trailer = gz;
    // A gzip stream ends with 4 bytes of CRC-32 and 4 of length, low byte first. size() - 8 is the
    // first CRC byte; size() - 1, used below, is the top length byte, where the flip changes the
    // length by 2^24.
    bad_trailer[gz.size() - 8] ^= 1;
    std::string bad_size = gz;
    bad_size[gz.size() - 1] ^= 1;
    std::string bad_magic = gz;
    bad_magic[0] = 'x';
    // FLG is the fourth byte; its top three bits are reserved.
    auto with_flags = [&](unsigned char bit) {
        std::string bytes = gz;
        bytes[3] = static_cast<char>(static_cast<unsigned char>(bytes[3]) | bit);
        return bytes;
    };
    struct Case {
        const char* what;
        std::string bytes;
        DeflateWrapper wrapper;
        std::string message;
    };
    // 0x07 is binary 111: the last-block bit, then block type 3, which is reserved. Cutting 3
    // bytes off the gzip stream leaves the compressed data whole but only 5 of the 8 trailer
    // bytes, and that still counts as truncated.
    const Case cases[] = {
        { "truncated raw", raw.substr(0, raw.size() / 2), DeflateWrapper::Raw, "truncated deflate data" },
        { "empty raw", "", DeflateWrapper::Raw, "truncated deflate data" },
        { "reserved block type", "\x07", DeflateWrapper::Raw, "invalid deflate data" },
        { "truncated gzip", gz.substr(0, gz.size() - 3), DeflateWrapper::Gzip, "truncated gzip stream" },
        { "empty gzip", "", DeflateWrapper::Gzip, "truncated gzip stream" },
        { "CRC-32 trailer", bad_trailer, DeflateWrapper::Gzip, "invalid gzip data: incorrect data check" },
        { "size trailer", bad_size, DeflateWrapper::Gzip, "invalid gzip data: incorrect data check" },
        { "gzip magic", bad_magic, DeflateWrapper::Gzip, "invalid gzip data: incorrect header check" },
        { "reserved flag 0x20", with_flags(0x20), DeflateWrapper::Gzip, "invalid gzip data: unknown header flags set" },
        { "reserved flag 0x40", with_flags(0x40), DeflateWrapper::Gzip, "invalid gzip data: unknown header flags set" },
        { "reserved flag 0x80", with_flags(0x80), DeflateWrapper::Gzip, "invalid gzip data: unknown header flags set" },
    };
    for (const auto& c : cases) {
        // One byte at a time, header and trailer are spread over many reads; the message must not
        // depend on that.
        for (std::size_t piece : { std::size_t(1), std::size_t(32768) }) {
            auto out = inflate_all(c.bytes, c.wrapper, piece, 8192);
            ASSERT_FALSE(out) << c.what;
            EXPECT_EQ(out.error().message, c.message) << c.what << " in pieces of " << piece;
            EXPECT_EQ(out.error().kind, IoErrorKind::InvalidData) << c.what;
        }
    }
}

TEST(InflatingReader, WhatFollowsTheGzipMemberIsNotDecoded)
{
    std::string two = test::gzip("first") + test::gzip("second");
    // Two members in a row are valid gzip, but the reader stops after the first and must still
    // report finished(), or inflate_all would return an error.
    auto out = inflate_all(two, DeflateWrapper::Gzip, 4, 100);
    ASSERT_TRUE(out) << out.error().message;
    EXPECT_EQ(*out, "first");
}

}  // namespace
}  // namespace halvex
