#include "archive/flush_queue.hpp"
#include "archive/zip_limits.hpp"
#include "platform/fault_injection.hpp"
#include "support/archive_writer.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

namespace halvex {
namespace {

constexpr int member_count = 40;

// A zip and a tar.gz of the same small files.
std::string small_files_archive(bool zip)
{
    std::vector<test::ZipMember> zip_members;
    std::vector<test::TarMember> tar_members;
    for (int i = 0; i < member_count; ++i) {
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
            fault::arm_fail_nth_of("flush", member_count, io_error(IoErrorKind::Other, "disk full"));
            auto r = extract(dir, zip);
            ASSERT_FALSE(r) << what;
            EXPECT_EQ(r.error().message, "Archive could not be written: disk full") << what;
            EXPECT_EQ(r.error().kind, ErrorKind::Archive) << what;
            EXPECT_EQ(FlushQueue::live_threads(), 0u) << what;
        }
        {
            test::TempDir dir;
            fault::Scope scope;
            fault::arm_fail_nth_of("flush", member_count + 1, io_error(IoErrorKind::Other, "disk full"));
            auto r = extract(dir, zip);
            ASSERT_TRUE(r) << what << ": " << r.error().message;
            EXPECT_EQ(*r, std::vector<std::string> { "Files" }) << what;
            EXPECT_EQ(test::read_file(dir / "out" / "Files" / "f39.txt"), std::string(139, 'n')) << what;
            EXPECT_EQ(FlushQueue::live_threads(), 0u) << what;
        }
    }
}

// A zip of `count` one-line members "m/0", "m/1", ...
std::string many_members_zip(int count)
{
    std::vector<test::ZipMember> members;
    for (int i = 0; i < count; ++i)
        members.push_back({ .name = "m/" + std::to_string(i), .data = std::to_string(i) });
    return test::build_zip(members);
}

TEST(DurableExtraction, AnEarlyFlushFailureStopsTheWriting)
{
    // The first group's failed flush is seen when the second group is handed
    // over at the latest: the third is never written.
    constexpr int group_size = static_cast<int>(FlushQueue::default_group), many_members = group_size * 3 + 1;
    test::TempDir dir;
    test::write_bytes(dir / "many.zip", many_members_zip(many_members));
    fault::Scope scope;
    fault::SkipFlushes no_disk;
    fault::arm_fail_nth_of("flush", 1, io_error(IoErrorKind::Other, "disk full"));
    auto r = extract_archive(dir / "many.zip", dir / "out", ExtractionLimits {});
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message, "Archive could not be written: disk full");
    EXPECT_EQ(FlushQueue::live_threads(), 0u);
    EXPECT_FALSE(platform::metadata(dir / "out" / "m" / std::to_string(group_size * 2)));
}

TEST(FlushQueue, EveryFileIsFlushedOnceWhateverTheGroupSize)
{
    // Groups of one, a last group left part full, one group not filled, and
    // no thread at all (the writer flushes).
    struct Case {
        std::size_t threads, group;
        int files;
    };
    for (Case c : { Case { 1, 1, 5 }, Case { 3, 4, 10 }, Case { 32, 256, 7 }, Case { 0, 4, 10 } }) {
        std::string what = std::to_string(c.threads) + " threads, groups of " + std::to_string(c.group);
        test::TempDir dir;
        fault::Scope scope;
        fault::SkipFlushes no_disk;  // the seam still counts every flush
        fault::arm_fail_nth_of("flush", c.files + 1, io_error(IoErrorKind::Other, "disk full"));
        {
            FlushQueue flushes(c.threads, c.group);
            for (int i = 0; i < c.files; ++i) {
                auto f = platform::File::open(dir / std::to_string(i), platform::File::Mode::CreateNew);
                ASSERT_TRUE(f);
                ASSERT_TRUE(f->write_all(std::string_view("x")));
                ASSERT_TRUE(flushes.submit(std::move(*f))) << what;
            }
            EXPECT_TRUE(flushes.finish()) << what;
        }
        EXPECT_EQ(FlushQueue::live_threads(), 0u) << what;
        // As many flushes ran as there were files: the next one is the armed one.
        auto f = platform::File::open(dir / "last", platform::File::Mode::CreateNew);
        ASSERT_TRUE(f);
        EXPECT_FALSE(f->flush()) << what;
    }
}

TEST(DurableExtraction, AFailedFlushInALaterGroupFailsTheExtraction)
{
    // More members than one group holds: the flush that fails belongs to the
    // second group, or is the very last one of the last, part-full group.
    constexpr int many_members = static_cast<int>(FlushQueue::default_group) * 2 + 10;
    test::TempDir dir;
    test::write_bytes(dir / "many.zip", many_members_zip(many_members));
    int index = 0;
    for (int nth : { static_cast<int>(FlushQueue::default_group) + 3, many_members, many_members + 1 }) {
        auto out = dir / ("out" + std::to_string(index++));
        fault::Scope scope;
        fault::SkipFlushes no_disk;
        fault::arm_fail_nth_of("flush", nth, io_error(IoErrorKind::Other, "disk full"));
        auto r = extract_archive(dir / "many.zip", out, ExtractionLimits {});
        EXPECT_EQ(FlushQueue::live_threads(), 0u) << nth;
        if (nth <= many_members) {
            ASSERT_FALSE(r) << nth;
            EXPECT_EQ(r.error().message, "Archive could not be written: disk full") << nth;
        } else {
            ASSERT_TRUE(r) << r.error().message;
            EXPECT_EQ(test::read_file(out / "m" / std::to_string(many_members - 1)), std::to_string(many_members - 1));
        }
    }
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
