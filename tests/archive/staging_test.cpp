/*
 * Stages small downloads from a temporary folder and checks both the returned value and what is
 * left on disk. Fixture writes the download, stage_verified_download turns it into a folder
 * beneath the staging path, and the returned value removes that folder when it is destroyed.
 * Extraction failures come back as local errors, while a bad release name keeps the archive kind.
 * The collision test depends on the clock, since a stage folder's name ends in the time in
 * milliseconds.
 */
#include "archive/staging.hpp"
#include "platform/fs.hpp"
#include "platform/system.hpp"
#include "support/archive_writer.hpp"
#include "support/temp_dir.hpp"

#include <chrono>
#include <gtest/gtest.h>
#include <thread>

namespace halvex {
namespace {

const ExtractionLimits default_limits;

struct Fixture {
    test::TempDir dir;
    // Neither level exists at the start, so staging a download has to make both.
    std::filesystem::path staging = dir / "data" / "staging";

    std::filesystem::path verified(std::string_view bytes, const char* name = "0123abcd.bin")
    {
        test::write_bytes(dir / name, bytes);
        return dir / name;
    }
    // A path that cannot be listed counts as no folders, so an empty result does not tell a
    // staging path that was never made from one that holds nothing.
    std::vector<std::filesystem::path> stage_folders() const
    {
        return platform::list_directory(staging).value_or(std::vector<std::filesystem::path> {});
    }
};

TEST(Staging, AZipIsExtractedAndRemovedWithItsOwner)
{
    Fixture f;
    auto file = f.verified(
        test::build_zip({ { .name = "Synth.vst3/Contents/x", .data = "x" }, { .name = "Synth.clap", .data = "c" } }));
    // Declared outside the block so that the path can still be checked once staged, which owns the
    // folder, is gone.
    std::filesystem::path folder;
    {
        auto staged = stage_verified_download(file, f.staging, "Synth.zip", default_limits);
        ASSERT_TRUE(staged) << staged.error().message;
        EXPECT_EQ(staged->kind(), StageKind::Extracted);
        // Sorted top-level names: the archive has Synth.vst3 first, and only as the start of a
        // longer path.
        EXPECT_EQ(staged->names(), (std::vector<std::string> { "Synth.clap", "Synth.vst3" }));
        folder = staged->folder();
        EXPECT_EQ(folder.parent_path(), f.staging);
        // The file's stem and the id of the process that stages it.
        const std::string name = folder.filename().string();
        EXPECT_TRUE(name.starts_with("stage-0123abcd-" + std::to_string(platform::process_id()) + "-")) << folder;
        EXPECT_EQ(stage_folder_owner(name), platform::process_id());
        EXPECT_EQ(test::read_file(folder / "Synth.clap"), "c");
    }
    EXPECT_FALSE(test::present(folder));
    EXPECT_TRUE(test::present(file));  // the cache keeps its copy
}

TEST(Staging, ATarGzIsExtracted)
{
    Fixture f;
    auto file = f.verified(test::gzip(test::build_tar({ { .name = "Fx.clap", .data = "fx" } })));
    auto staged = stage_verified_download(file, f.staging, "Fx.tar.gz", default_limits);
    ASSERT_TRUE(staged) << staged.error().message;
    EXPECT_EQ(staged->kind(), StageKind::Extracted);
    EXPECT_EQ(staged->names(), std::vector<std::string> { "Fx.clap" });
}

TEST(Staging, AnyOtherFileIsCopiedUnderTheReleaseName)
{
    Fixture f;
    auto file = f.verified("MZ\x90\x00 an executable");
    auto staged = stage_verified_download(file, f.staging, "Setup.exe", default_limits);
    ASSERT_TRUE(staged) << staged.error().message;
    EXPECT_EQ(staged->kind(), StageKind::SingleFile);
    EXPECT_EQ(staged->names(), std::vector<std::string> { "Setup.exe" });
    EXPECT_EQ(test::read_file(staged->folder() / "Setup.exe"), "MZ\x90\x00 an executable");
}

TEST(Staging, AFailedExtractionLeavesNoFolderAndIsALocalError)
{
    Fixture f;
    auto file = f.verified(test::build_zip({ { .name = "a" } }, { .trailing = "x" }));
    auto staged = stage_verified_download(file, f.staging, "a.zip", default_limits);
    ASSERT_FALSE(staged);
    EXPECT_EQ(staged.error().message, "Archive blocked: multi-disk or inconsistent ZIP directory.");
    // extract_archive reports this same message with the archive kind; staging turns it into a
    // local error with an empty code.
    EXPECT_EQ(staged.error().kind, ErrorKind::Local);
    EXPECT_EQ(staged.error().code, "");
    EXPECT_TRUE(f.stage_folders().empty());

    // Damage found while writing: the partial folder goes too.
    test::ZipMember bad_crc { .name = "d/f", .data = "payload" };
    // Not the checksum of payload, which shows only when the member's data is read. The valid
    // member ok comes before it.
    bad_crc.crc = 1;
    file = f.verified(test::build_zip({ { .name = "ok", .data = "fine" }, bad_crc }));
    staged = stage_verified_download(file, f.staging, "a.zip", default_limits);
    ASSERT_FALSE(staged);
    EXPECT_EQ(staged.error().message, "Archive could not be written: CRC-32 mismatch");
    EXPECT_EQ(staged.error().kind, ErrorKind::Local);
    EXPECT_TRUE(f.stage_folders().empty());
}

TEST(Staging, AnUnsafeReleaseNameCreatesNothing)
{
    Fixture f;
    auto file = f.verified("plain");
    for (const char* name : { "a\\b.exe", "C:x.exe", "../x.exe", "con.exe" }) {
        auto staged = stage_verified_download(file, f.staging, name, default_limits);
        ASSERT_FALSE(staged) << name;
        EXPECT_EQ(staged.error().kind, ErrorKind::Archive) << name;
        EXPECT_TRUE(staged.error().message.starts_with("Archive blocked: ")) << name;
    }
    // stage_folders would also be empty for a staging path that had been made, so the path itself
    // is checked.
    EXPECT_FALSE(test::present(f.staging));
}

TEST(Staging, AnUnreadableDownloadIsAnErrorNotASingleFile)
{
    Fixture f;
    ASSERT_TRUE(platform::create_directory(f.dir / "folder.bin"));
    // One path does not exist and the other is a folder. If a failed read were taken for an
    // unknown format, staging would go on to treat them as single files.
    for (auto file : { f.dir / "missing.bin", f.dir / "folder.bin" }) {
        auto staged = stage_verified_download(file, f.staging, "Synth.zip", default_limits);
        ASSERT_FALSE(staged) << file;
        EXPECT_EQ(staged.error().kind, ErrorKind::Local);
    }
    EXPECT_TRUE(f.stage_folders().empty());
}

TEST(Staging, AStageFolderThatExistsIsNeverSharedOrRemoved)
{
    Fixture f;
    // The stem same and the member a match the names used below, so extracting over the other
    // staging's file would turn theirs into new.
    auto file = f.verified(test::build_zip({ { .name = "a", .data = "new" } }), "same.bin");
    const std::string pid = std::to_string(platform::process_id());
    ASSERT_TRUE(platform::create_directory(f.dir / "data"));
    ASSERT_TRUE(platform::create_directory(f.staging));
    // Another staging's folders, each holding a file, for every millisecond
    // of a window a little ahead (making them is slow under Wine); then wait
    // for the window and stage into it.
    constexpr std::int64_t lead_ms = 2500, window_ms = 500;
    std::int64_t start = platform::unix_time_ms() + lead_ms;
    for (std::int64_t ms = start; ms < start + window_ms; ++ms) {
        auto folder = f.staging / ("stage-same-" + pid + "-" + std::to_string(ms));
        ASSERT_TRUE(platform::create_directory(folder));
        if (ms == start) test::write_file(folder / "a", "theirs");
    }
    // Past start, the wait below would end at once, at an unknown point of the window or after it.
    ASSERT_LT(platform::unix_time_ms(), start) << "too slow to prepare the collision";
    while (platform::unix_time_ms() < start)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    auto staged = stage_verified_download(file, f.staging, "a.zip", default_limits);
    // Staging that ended inside the window must have picked a millisecond that has a folder; any
    // later, it could have found a free name.
    ASSERT_LT(platform::unix_time_ms(), start + window_ms) << "too slow to test the collision";
    ASSERT_FALSE(staged);
    EXPECT_EQ(staged.error().message, "Extraction folder must be empty.");
    EXPECT_EQ(staged.error().kind, ErrorKind::Local);
    // Still 500: the refusal neither added a folder nor removed one.
    EXPECT_EQ(f.stage_folders().size(), static_cast<std::size_t>(window_ms));
    EXPECT_EQ(test::read_file(f.staging / ("stage-same-" + pid + "-" + std::to_string(start)) / "a"), "theirs");
}

TEST(Staging, ReleasingAFolderRemovedByOthersDoesNothing)
{
    Fixture f;
    auto file = f.verified("plain");
    auto staged = stage_verified_download(file, f.staging, "x.exe", default_limits);
    ASSERT_TRUE(staged);
    remove_staging_dir(staged->folder());
    EXPECT_FALSE(test::present(staged->folder()));
    // At the end of the scope moved is destroyed first and has to cope with a folder that is
    // already gone; the emptied staged follows.
    StagedRelease moved = std::move(*staged);  // the moved-from value owns nothing
}

}  // namespace
}  // namespace halvex
