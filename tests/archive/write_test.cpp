/*
 * Feeds chosen byte sequences to write_entry_file and checks the file on disk, the error text and
 * the remaining byte budget. PieceReader fixes the size of the pieces, which decides how much is
 * written before a limit or an error stops the copy. write_one wraps each call in
 * write_members_durably, which supplies the flush queue. The last test covers create_entry_folder,
 * whose failures carry the same message prefix.
 */
#include "archive/entries.hpp"
#include "archive/write.hpp"
#include "platform/fault_injection.hpp"
#include "support/temp_dir.hpp"

#include <algorithm>
#include <cstring>
#include <gtest/gtest.h>

namespace halvex {
namespace {

// Hands out a text in pieces of a fixed size, or fails after them.
class PieceReader final : public ByteReader {
public:
    PieceReader(std::string text, std::size_t piece, bool fail_at_end = false)
        : text_(std::move(text))
        , piece_(piece)
        , fail_(fail_at_end)
    {
    }
    IoResult<std::size_t> read(std::span<std::byte> buffer) override
    {
        // The failure comes only once the whole text has been handed out, as with a checksum that
        // can be judged only at the end of the data.
        if (pos_ == text_.size() && fail_)
            return std::unexpected(io_error(IoErrorKind::InvalidData, "CRC-32 mismatch"));
        // At the end of the text the minimum is 0, which reports the end of the stream when no
        // failure is wanted.
        std::size_t n = std::min({ piece_, buffer.size(), text_.size() - pos_ });
        std::memcpy(buffer.data(), text_.data() + pos_, n);
        pos_ += n;
        return n;
    }

private:
    std::string text_;
    std::size_t piece_, pos_ = 0;
    bool fail_;
};

// One member written and flushed, as an extraction writes it.
Result<void> write_one(
    ByteReader& reader, const std::filesystem::path& path, std::uint64_t& remaining, std::uint64_t cap)
{
    return write_members_durably(
        [&](FlushQueue& flushes) { return write_entry_file(reader, path, remaining, cap, flushes); });
}

TEST(WriteEntryFile, CopiesAndLowersTheBudget)
{
    test::TempDir dir;
    // The text is longer than one piece, so the copy has to loop. The budget then falls by the sum
    // of the pieces, from 1,000,000 to 700,000.
    PieceReader reader(std::string(300000, 'x'), 100000);
    std::uint64_t remaining = 1'000'000;
    ASSERT_TRUE(write_one(reader, dir / "f", remaining, 1 << 30));
    EXPECT_EQ(test::read_file(dir / "f"), std::string(300000, 'x'));
    EXPECT_EQ(remaining, 700'000u);
}

TEST(WriteEntryFile, APieceOverTheTotalBudgetIsNotWritten)
{
    test::TempDir dir;
    // The only piece has 11 bytes against a budget of 10. It is refused whole, not cut to fit, so
    // the file exists but stays empty and the budget is unchanged.
    PieceReader reader("hello world", 11);
    std::uint64_t remaining = 10;
    auto r = write_one(reader, dir / "f", remaining, 1 << 30);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message, "Archive blocked: extracted data exceeds the safety cap.");
    EXPECT_EQ(r.error().kind, ErrorKind::Archive);
    EXPECT_EQ(test::read_file(dir / "f"), "");
    EXPECT_EQ(remaining, 10u);
}

TEST(WriteEntryFile, TheEntryCapCountsTheWholeMember)
{
    test::TempDir dir;
    // The pieces are 3, 3 and 2 bytes long. After two of them 6 bytes are written, and the third
    // would make 8, over the cap of 7, so the file keeps "abcdef".
    PieceReader reader("abcdefgh", 3);
    std::uint64_t remaining = 100;
    auto r = write_one(reader, dir / "f", remaining, 7);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message, "Archive blocked: extracted data exceeds the safety cap.");
    EXPECT_EQ(test::read_file(dir / "f"), "abcdef");

    // Seven bytes against a cap of 7 pass: the cap itself is still allowed.
    PieceReader exact("abcdefg", 3);
    EXPECT_TRUE(write_one(exact, dir / "g", remaining, 7));
}

TEST(WriteEntryFile, AnExistingFileIsNeverOverwritten)
{
    test::TempDir dir;
    test::write_file(dir / "f", "keep");
    PieceReader reader("new", 3);
    std::uint64_t remaining = 100;
    auto r = write_one(reader, dir / "f", remaining, 100);
    ASSERT_FALSE(r);
    EXPECT_TRUE(r.error().message.starts_with("Archive could not be written: ")) << r.error().message;
    EXPECT_EQ(test::read_file(dir / "f"), "keep");
}

TEST(WriteEntryFile, ReaderAndDiskErrorsAreWriteErrors)
{
    test::TempDir dir;
    // The reader delivers "abc" first and fails on the following read, so the error arrives in the
    // middle of the copy and its text must survive behind the write prefix.
    PieceReader failing("abc", 3, true);
    std::uint64_t remaining = 100;
    auto r = write_one(failing, dir / "f", remaining, 100);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message, "Archive could not be written: CRC-32 mismatch");

    fault::Scope scope;
    fault::arm_fail_nth(2, io_error(IoErrorKind::Other, "disk full"));  // the first write
    PieceReader reader("abc", 3);
    r = write_one(reader, dir / "g", remaining, 100);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message, "Archive could not be written: disk full");
}

TEST(CreateEntryFolder, MakesParentsAndRefusesAFileInTheWay)
{
    test::TempDir dir;
    EXPECT_TRUE(create_entry_folder(dir / "a" / "b"));
    // Making the same folder again succeeds, which extraction relies on when several entries share
    // a parent.
    EXPECT_TRUE(create_entry_folder(dir / "a" / "b"));
    test::write_file(dir / "file", "x");
    // A regular file stands where a parent folder is needed, so the folder cannot be made and the
    // file is not replaced.
    auto r = create_entry_folder(dir / "file" / "sub");
    ASSERT_FALSE(r);
    EXPECT_TRUE(r.error().message.starts_with("Archive could not be written: ")) << r.error().message;
}

}  // namespace
}  // namespace halvex
