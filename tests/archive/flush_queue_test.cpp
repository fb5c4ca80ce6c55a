/*
 * Checks that extraction and the FlushQueue report success only after the written files have been
 * flushed, and that a failed flush reaches the caller. Faults are armed by number: the n-th flush
 * is made to fail, so whether an operation succeeds tells how many flushes ran. The tests also
 * expect FlushQueue::live_threads to be 0 once the queue is done, so that no thread outlives the
 * work.
 */
#include "archive/flush_queue.hpp"
#include "archive/zip_limits.hpp"
#include "platform/fault_injection.hpp"
#include "support/archive_writer.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

namespace halvex {
namespace {

constexpr int kMembers = 40;

// A zip and a tar.gz of the same small files.
std::string small_files_archive(bool zip)
{
    std::vector<test::ZipMember> zip_members;
    std::vector<test::TarMember> tar_members;
    for (int i = 0; i < kMembers; ++i) {
        std::string name = "Files/f" + std::to_string(i) + ".txt", data(100 + i, char('a' + i % 26));
        zip_members.push_back({ .name = name, .data = data });
        tar_members.push_back({ .name = name, .data = data });
    }
    return zip ? test::build_zip(zip_members) : test::gzip(test::build_tar(tar_members));
}

Result<std::vector<std::string>> extract(const test::TempDir& dir, bool zip)
{
    auto archive = dir / (zip ? "a.zip" : "a.tar.gz");
    test::write_bytes(archive, small_files_archive(zip));
    return extract_archive(archive, dir / "out", ExtractionLimits {});
}

TEST(DurableExtraction, SuccessWaitsForTheFlushOfEveryMember)
{
    // Failing the last of the flushes must fail the extraction; one more than
    // there are members is never reached. Either way no flush thread is left.
    for (bool zip : { true, false }) {
        const char* what = zip ? "zip" : "tar.gz";
        {
            test::TempDir dir;
            fault::Scope scope;
            // There is one flush per member, so number 40 is the last one. An extraction that
            // returned without waiting for it would report success here.
            fault::arm_fail_nth_of("flush", kMembers, io_error(IoErrorKind::Other, "disk full"));
            auto r = extract(dir, zip);
            ASSERT_FALSE(r) << what;
            EXPECT_EQ(r.error().message, "Archive could not be written: disk full") << what;
            EXPECT_EQ(r.error().kind, ErrorKind::Archive) << what;
            EXPECT_EQ(FlushQueue::live_threads(), 0u) << what;
        }
        {
            test::TempDir dir;
            fault::Scope scope;
            fault::arm_fail_nth_of("flush", kMembers + 1, io_error(IoErrorKind::Other, "disk full"));
            auto r = extract(dir, zip);
            ASSERT_TRUE(r) << what << ": " << r.error().message;
            EXPECT_EQ(*r, std::vector<std::string> { "Files" }) << what;
            // f39 has 100 + 39 = 139 bytes, and 39 % 26 = 13 picks the letter n.
            EXPECT_EQ(test::read_file(dir / "out" / "Files" / "f39.txt"), std::string(139, 'n')) << what;
            EXPECT_EQ(FlushQueue::live_threads(), 0u) << what;
        }
    }
}

TEST(DurableExtraction, AnEarlyFlushFailureStopsTheWriting)
{
    test::TempDir dir;
    fault::Scope scope;
    // The first flush fails while other members may still be waiting to be written; the error
    // returned must be the flush's own.
    fault::arm_fail_nth_of("flush", 1, io_error(IoErrorKind::Other, "disk full"));
    auto r = extract(dir, true);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message, "Archive could not be written: disk full");
    EXPECT_EQ(FlushQueue::live_threads(), 0u);
}

TEST(FlushQueue, OneThreadAndOneOpenFileStillFlushEveryFile)
{
    test::TempDir dir;
    fault::Scope scope;
    fault::arm_fail_nth_of("flush", 6, io_error(IoErrorKind::Other, "disk full"));
    {
        FlushQueue flushes(1, 1);
        for (int i = 0; i < 5; ++i) {
            auto f = platform::File::open(dir / std::to_string(i), platform::File::Mode::CreateNew);
            ASSERT_TRUE(f);
            ASSERT_TRUE(f->write_all(std::string_view("x")));
            ASSERT_TRUE(flushes.submit(std::move(*f)));
        }
        EXPECT_TRUE(flushes.finish());
    }
    EXPECT_EQ(FlushQueue::live_threads(), 0u);
    // Five flushes ran: the sixth is the next one.
    auto f = platform::File::open(dir / "last", platform::File::Mode::CreateNew);
    ASSERT_TRUE(f);
    // This is the sixth flush only if the queue made exactly five: with one fewer it would
    // succeed, with one more finish would already have failed.
    EXPECT_FALSE(f->flush());
}

TEST(FlushQueue, AFailureIsReportedToLaterSubmitsAndAtTheEnd)
{
    test::TempDir dir;
    fault::Scope scope;
    fault::arm_fail_nth_of("flush", 1, io_error(IoErrorKind::Other, "disk full"));
    FlushQueue flushes(2, 4);
    auto first = platform::File::open(dir / "a", platform::File::Mode::CreateNew);
    ASSERT_TRUE(first);
    ASSERT_TRUE(flushes.submit(std::move(*first)));
    // The failure reaches a later submit once the thread has met it.
    Result<void> later;
    // When the thread gets to the failing flush is a matter of timing, so submits repeat until one
    // fails, at most 1000 times. The files need different names because they are opened with
    // CreateNew.
    for (int i = 0; i < 1000 && later; ++i) {
        auto f = platform::File::open(dir / ("b" + std::to_string(i)), platform::File::Mode::CreateNew);
        ASSERT_TRUE(f);
        later = flushes.submit(std::move(*f));
    }
    ASSERT_FALSE(later);
    EXPECT_EQ(later.error().message, "Archive could not be written: disk full");
    // An error already returned by submit is kept, and finish returns it again.
    auto end = flushes.finish();
    ASSERT_FALSE(end);
    EXPECT_EQ(end.error().message, "Archive could not be written: disk full");
    // The queue is still in scope, so finish itself must have ended the threads, not the
    // destructor.
    EXPECT_EQ(FlushQueue::live_threads(), 0u);
}

}  // namespace
}  // namespace halvex
