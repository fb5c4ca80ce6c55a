#include "crypto/sha256.hpp"
#include "downloads/recording_progress.hpp"
#include "downloads/stream.hpp"
#include "platform/fault_injection.hpp"
#include "platform/system.hpp"
#include "support/temp_dir.hpp"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <regex>

namespace halvex {
namespace {

std::string hex_sha256(std::string_view bytes)
{
    return crypto::to_lower_hex(crypto::sha256(bytes));
}

// Hands out `body` in pieces of at most `piece` bytes, then fails with
// `failure` when one is given.
BodyReader reader_of(const std::string& body, std::size_t piece, std::optional<std::string> failure = std::nullopt)
{
    auto pos = std::make_shared<std::size_t>(0);
    return [=, &body](std::span<std::byte> buffer) -> IoResult<std::size_t> {
        if (*pos == body.size()) {
            if (failure) return std::unexpected(io_error(IoErrorKind::Other, *failure));
            return 0;
        }
        std::size_t n = std::min({ piece, buffer.size(), body.size() - *pos });
        std::memcpy(buffer.data(), body.data() + *pos, n);
        *pos += n;
        return n;
    };
}

TEST(PartialFile, NamesHoldTheProcessTheTimeAndACounterAndTheDropDeletes)
{
    test::TempDir dir;
    std::filesystem::path first_path;
    {
        auto first = create_partial_file(dir.path());
        auto second = create_partial_file(dir.path());
        ASSERT_TRUE(first && second);
        first_path = first->path();
        std::smatch m1, m2;
        std::regex form("halvex-dl-(\\d+)-(\\d+)-(\\d+)\\.part");
        std::string n1 = first->path().filename().string(), n2 = second->path().filename().string();
        ASSERT_TRUE(std::regex_match(n1, m1, form)) << n1;
        ASSERT_TRUE(std::regex_match(n2, m2, form)) << n2;
        EXPECT_EQ(m1[1], std::to_string(platform::process_id()));
        EXPECT_EQ(partial_file_owner(n1), platform::process_id());
        EXPECT_EQ(std::stoull(m2[3]), std::stoull(m1[3]) + 1);
        EXPECT_TRUE(test::present(first->path()));
    }
    EXPECT_FALSE(test::present(first_path));
    EXPECT_TRUE(test::folder_names(dir.path()).empty());
}

TEST(PartialFile, SixteenTakenNamesGiveUp)
{
    test::TempDir dir;
    int asked = 0;
    // Creates the file before returning its name, so whoever asks always gets a name that exists
    // already: taken-0, taken-1 and so on.
    auto taken = [&] {
        std::string name = "taken-" + std::to_string(asked++) + ".part";
        test::write_file(dir / name.c_str(), "someone else's");
        return name;
    };
    auto partial = create_partial_file(dir.path(), taken);
    ASSERT_FALSE(partial);
    EXPECT_EQ(partial.error(), AppError::download("Could not create a unique temporary download file."));
    EXPECT_EQ(asked, 16);
    EXPECT_EQ(test::read_file(dir / "taken-0.part"), "someone else's");

    // A free name among them is taken at once.
    asked = 0;
    auto fifteen_taken = [&] { return asked++ < 15 ? taken() : std::string("free.part"); };
    auto last_chance = create_partial_file(dir.path(), fifteen_taken);
    ASSERT_TRUE(last_chance) << last_chance.error().message;
    EXPECT_EQ(last_chance->path().filename(), "free.part");
}

TEST(PartialFile, AMissingFolderIsADownloadFailure)
{
    test::TempDir dir;
    auto partial = create_partial_file(dir / "missing");
    ASSERT_FALSE(partial);
    EXPECT_EQ(partial.error().kind, ErrorKind::Download);
    EXPECT_TRUE(partial.error().message.starts_with("Download failed: ")) << partial.error().message;
}

// One row: the bytes the reader sends, the size declared beforehand, if any, and the outcome. A
// row that expects an error needs a declared size, because the failure branch dereferences it.
struct StreamCase {
    const char* what;
    std::size_t body_bytes;
    std::optional<std::uint64_t> declared;
    std::optional<std::string> expected_error;  // else success
};

TEST(StreamToPartial, ChecksTheLimitBeforeEveryWrite)
{
    const StreamCase cases[] = {
        { "declared and exact", 700000, 700000, std::nullopt },
        { "nothing declared", 700000, std::nullopt, std::nullopt },
        { "shorter than declared (judged by the caller)", 699999, 700000, std::nullopt },
        { "one byte longer", 700001, 700000, "Download exceeds the 700000 byte limit." },
        { "declared empty, one byte sent", 1, 0, "Download exceeds the 0 byte limit." },
        { "empty body", 0, std::nullopt, std::nullopt },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        test::TempDir dir;
        std::string body(c.body_bytes, '\0');
        // 7 is odd, so the pattern repeats only every 256 bytes. A chunk of 100000 bytes is no
        // multiple of that, so swapped chunks would change the content and the hash.
        for (std::size_t i = 0; i < body.size(); ++i)
            body[i] = static_cast<char>(i * 7);
        auto partial = create_partial_file(dir.path());
        ASSERT_TRUE(partial);
        test::RecordingProgress progress;
        auto streamed = stream_to_partial(reader_of(body, 100000), *partial, c.declared, progress);
        if (c.expected_error) {
            // With 700001 bytes, seven chunks fill the limit of 700000 exactly and the eighth, a
            // single byte, is refused.
            ASSERT_FALSE(streamed);
            EXPECT_EQ(streamed.error(), AppError::download(*c.expected_error));
            // Nothing past the limit reached the disk.
            EXPECT_LE(std::filesystem::file_size(partial->path()), *c.declared);
            continue;
        }
        ASSERT_TRUE(streamed) << streamed.error().message;
        EXPECT_EQ(streamed->bytes, body.size());
        EXPECT_EQ(streamed->sha256, hex_sha256(body));
        EXPECT_EQ(test::read_file(partial->path()), body);
        // One report per chunk, each with the running total.
        ASSERT_EQ(progress.reports.size(), (body.size() + 99999) / 100000);
        // The count rounds up: 699999 bytes also make seven reports, and an empty body makes none.
        // The last total is capped at the body size, so the seventh is then 699999. An undeclared
        // size is reported as false with 0.
        for (std::size_t i = 0; i < progress.reports.size(); ++i)
            EXPECT_EQ(progress.reports[i],
                (test::ProgressReport { std::min<std::uint64_t>((i + 1) * 100000, body.size()), c.declared.has_value(),
                    c.declared.value_or(0) }));
    }
}

TEST(StreamToPartial, ChunksNeverExceedTheBuffer)
{
    test::TempDir dir;
    std::string body(download_chunk_bytes * 3 + 5, 'x');
    auto partial = create_partial_file(dir.path());
    ASSERT_TRUE(partial);
    test::RecordingProgress progress;
    // The reader would hand over the whole body at once, so the buffer alone sets the chunk size.
    // The 5 extra bytes make a short fourth chunk.
    auto streamed = stream_to_partial(reader_of(body, body.size()), *partial, std::nullopt, progress);
    ASSERT_TRUE(streamed);
    std::vector<std::uint64_t> totals;
    for (const auto& r : progress.reports)
        totals.push_back(r.received);
    EXPECT_EQ(totals,
        (std::vector<std::uint64_t> {
            download_chunk_bytes, 2 * download_chunk_bytes, 3 * download_chunk_bytes, body.size() }));
}

TEST(StreamToPartial, ReadAndWriteFailuresAreDownloadFailures)
{
    test::TempDir dir;
    std::string body(1000, 'b');
    {
        auto partial = create_partial_file(dir.path());
        ASSERT_TRUE(partial);
        auto streamed = stream_to_partial(
            reader_of(body, 300, "connection reset"), *partial, std::nullopt, ignore_download_progress());
        ASSERT_FALSE(streamed);
        EXPECT_EQ(streamed.error(), AppError::download("Download failed: connection reset"));
    }
    {
        auto partial = create_partial_file(dir.path());
        ASSERT_TRUE(partial);
        fault::Scope scope;
        fault::arm_fail_nth(2, io_error(IoErrorKind::Other, "disk full"));
        auto streamed = stream_to_partial(reader_of(body, 300), *partial, std::nullopt, ignore_download_progress());
        ASSERT_FALSE(streamed);
        EXPECT_EQ(streamed.error(), AppError::download("Download failed: disk full"));
    }
    EXPECT_TRUE(test::folder_names(dir.path()).empty());
}

}  // namespace
}  // namespace halvex
