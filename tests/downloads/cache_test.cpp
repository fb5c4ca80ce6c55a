#include "crypto/sha256.hpp"
#include "downloads/cache.hpp"
#include "platform/system.hpp"
#include "support/platform_setup.hpp"
#include "support/temp_dir.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <gtest/gtest.h>
#include <latch>
#include <mutex>
#include <thread>

namespace halvex {
namespace {

using namespace std::chrono_literals;

std::string hex_sha256(std::string_view bytes)
{
    return crypto::to_lower_hex(crypto::sha256(bytes));
}

std::vector<std::string> folder_names(const std::filesystem::path& folder)
{
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

PartialFile partial_with(const std::filesystem::path& folder, std::string_view bytes)
{
    auto partial = create_partial_file(folder);
    EXPECT_TRUE(partial);
    EXPECT_TRUE(partial->file().write_all(bytes));
    return std::move(*partial);
}

TEST(CheckCachedDownload, ValidOnlyWithTheDigestAndTheDeclaredSize)
{
    test::TempDir dir;
    const std::string content = "verified release bytes";
    const std::string digest = hex_sha256(content);
    test::write_file(dir / "file.bin", content);
    struct Case {
        const char* what;
        std::string digest;
        std::optional<std::uint64_t> size;
        bool valid;
    } cases[] = {
        { "digest and size", digest, content.size(), true },
        { "digest, no size declared", digest, std::nullopt, true },
        { "other digest", hex_sha256("other"), content.size(), false },
        { "declared one byte longer", digest, content.size() + 1, false },
        { "declared one byte shorter", digest, content.size() - 1, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto valid = check_cached_download(dir / "file.bin", c.digest, c.size);
        ASSERT_TRUE(valid) << valid.error().message;
        EXPECT_EQ(*valid, c.valid);
    }
    auto missing = check_cached_download(dir / "missing.bin", digest, std::nullopt);
    ASSERT_TRUE(missing);
    EXPECT_FALSE(*missing);
}

TEST(CheckCachedDownload, AnUnreadableFileIsAnError)
{
    test::TempDir dir;
    std::filesystem::create_directories(dir / "folder.bin");
    auto checked = check_cached_download(dir / "folder.bin", hex_sha256(""), std::nullopt);
    ASSERT_FALSE(checked);
    EXPECT_EQ(checked.error().kind, ErrorKind::Download);
    EXPECT_TRUE(checked.error().message.starts_with("Could not check verified download cache: "))
        << checked.error().message;
}

TEST(RetainVerifiedDownload, LinksUnderTheCacheNameAndDropsThePartialName)
{
    test::TempDir dir;
    auto kept = retain_verified_download(partial_with(dir.path(), "new copy"), dir / "abc.bin");
    ASSERT_TRUE(kept) << kept.error().message;
    EXPECT_EQ(*kept, dir / "abc.bin");
    EXPECT_EQ(test::read_file(dir / "abc.bin"), "new copy");
    EXPECT_EQ(folder_names(dir.path()), (std::vector<std::string> { "abc.bin" }));
}

TEST(RetainVerifiedDownload, NeverReplacesAFileThatAppearedMeanwhile)
{
    test::TempDir dir;
    test::write_file(dir / "abc.bin", "another writer's copy");
    auto kept = retain_verified_download(partial_with(dir.path(), "new copy"), dir / "abc.bin");
    ASSERT_FALSE(kept);
    EXPECT_EQ(kept.error(),
        AppError::download("Download cache changed during download; discarding the new copy instead of returning an "
                           "unverified file."));
    EXPECT_EQ(test::read_file(dir / "abc.bin"), "another writer's copy");
    EXPECT_EQ(folder_names(dir.path()), (std::vector<std::string> { "abc.bin" }));

    auto no_folder = retain_verified_download(partial_with(dir.path(), "x"), dir / "missing" / "abc.bin");
    ASSERT_FALSE(no_folder);
    EXPECT_TRUE(no_folder.error().message.starts_with("Could not retain verified download: "))
        << no_folder.error().message;
    EXPECT_EQ(folder_names(dir.path()), (std::vector<std::string> { "abc.bin" }));
}

// Cache files "c00.bin" (oldest) to "c{n-1}.bin", one minute apart.
void make_cache_files(const std::filesystem::path& folder, int n)
{
    auto base = std::filesystem::file_time_type::clock::now() - 24h;
    for (int i = 0; i < n; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "c%02d.bin", i);
        test::write_file(folder / name, name);
        std::filesystem::last_write_time(folder / name, base + i * 1min);
    }
}

std::vector<std::string> cache_names(int from, int to, std::vector<int> except = {})
{
    std::vector<std::string> names;
    for (int i = from; i < to; ++i) {
        if (std::find(except.begin(), except.end(), i) != except.end()) continue;
        char name[16];
        std::snprintf(name, sizeof name, "c%02d.bin", i);
        names.push_back(name);
    }
    return names;
}

TEST(PruneDownloadCache, KeepsTheNewestEight)
{
    test::TempDir dir;
    make_cache_files(dir.path(), 10);
    prune_download_cache(dir.path(), dir / "c09.bin");
    EXPECT_EQ(folder_names(dir.path()), cache_names(2, 10));
}

TEST(PruneDownloadCache, NeverRemovesTheFileJustKept)
{
    test::TempDir dir;
    make_cache_files(dir.path(), 10);
    // The one just kept may be old (a reused name keeps its time).
    prune_download_cache(dir.path(), dir / "c00.bin");
    EXPECT_EQ(folder_names(dir.path()), cache_names(0, 10, { 1, 2 }));
}

TEST(PruneDownloadCache, OtherNamesAreNeitherCountedNorRemoved)
{
    test::TempDir dir;
    make_cache_files(dir.path(), 9);
    auto old = std::filesystem::file_time_type::clock::now() - 48h;
    for (const char* name : { "old.BIN", ".bin", "halvex-dl-1-2-3.part", "notes.bin.txt" }) {
        test::write_file(dir / name, "x");
        std::filesystem::last_write_time(dir / name, old);
    }
    std::filesystem::create_directories(dir / "stage-abc-1.bin");
    prune_download_cache(dir.path(), dir / "c08.bin");
    std::vector<std::string> expected = cache_names(1, 9);
    for (const char* name : { ".bin", "halvex-dl-1-2-3.part", "notes.bin.txt", "old.BIN", "stage-abc-1.bin" })
        expected.push_back(name);
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(folder_names(dir.path()), expected);
}

// A clock set far ahead once, or a copied file, can leave a time beyond the
// nanosecond count's range (year 2262): it is the newest, not the oldest.
TEST(PruneDownloadCache, AFileDatedFarAheadCountsAsTheNewest)
{
    test::TempDir dir;
    make_cache_files(dir.path(), 9);
    test::write_file(dir / "ahead.bin", "ahead");
    ASSERT_TRUE(test::set_modification_time(dir / "ahead.bin", 10413792000));  // 2300-01-01
    prune_download_cache(dir.path(), dir / "c08.bin");
    std::vector<std::string> expected = cache_names(2, 9);
    expected.insert(expected.begin(), "ahead.bin");
    EXPECT_EQ(folder_names(dir.path()), expected);
}

TEST(PruneDownloadCache, AnUnlistableFolderPrunesNothing)
{
    test::TempDir dir;
    prune_download_cache(dir / "missing", dir / "missing" / "x.bin");
    EXPECT_FALSE(test::present(dir / "missing"));
}

// Many downloads of one file into one staging folder at once, a damaged
// cache file in place at the start of every round: each either returns a
// path that names a verified file when it returns, or is the loser of the
// link that reports the cache changed; no other failure, since a damaged file
// that another download has dealt with first is no obstacle.
TEST(PlaceVerifiedDownload, ConcurrentPlacementsOverADamagedCacheFile)
{
    test::TempDir dir;
    const std::string content(4096, 'v');
    const std::string digest = hex_sha256(content);
    const std::filesystem::path cache = dir / (digest + ".bin");
    const std::string changed = "Download cache changed during download; discarding the new copy instead of "
                                "returning an unverified file.";
    constexpr int threads = 16;
    constexpr int rounds = 150;
    std::atomic<int> missing { 0 }, wrong { 0 }, other_failures { 0 };
    std::mutex failure_mutex;
    std::string first_failure;
    for (int round = 0; round < rounds; ++round) {
        test::write_file(cache, "damaged");
        std::vector<PartialFile> partials;
        for (int i = 0; i < threads; ++i)
            partials.push_back(partial_with(dir.path(), content));
        std::latch start(threads);
        std::vector<std::thread> workers;
        for (auto& partial : partials) {
            workers.emplace_back([&, partial = std::move(partial)]() mutable {
                start.arrive_and_wait();
                auto placed = place_verified_download(std::move(partial), dir.path(), digest, content.size());
                if (!placed) {
                    if (placed.error().message == changed) return;
                    ++other_failures;
                    std::lock_guard lock(failure_mutex);
                    if (first_failure.empty()) first_failure = placed.error().message;
                    return;
                }
                auto valid = check_cached_download(*placed, digest, content.size());
                if (!test::present(*placed))
                    ++missing;
                else if (!valid || !*valid)
                    ++wrong;
            });
        }
        for (auto& worker : workers)
            worker.join();
    }
    EXPECT_EQ(other_failures.load(), 0) << first_failure;
    EXPECT_EQ(missing.load(), 0);
    EXPECT_EQ(wrong.load(), 0);
    // No partial file is left. Windows refuses to replace a file while
    // another download checks it: that download then keeps its copy under
    // the name of this process, and the damaged one waits for a later one.
    for (const auto& name : folder_names(dir.path()))
        EXPECT_TRUE(name == digest + ".bin" || name == digest + "-" + std::to_string(platform::process_id()) + ".bin")
            << name;
}

#ifdef _WIN32
TEST(PruneDownloadCache, AFileInUseStaysAndTheNextOldestGoes)
{
    test::TempDir dir;
    make_cache_files(dir.path(), 10);
    test::HeldOpenFile held(dir / "c00.bin");
    ASSERT_TRUE(held.ok());
    prune_download_cache(dir.path(), dir / "c09.bin");
    EXPECT_EQ(folder_names(dir.path()), cache_names(0, 10, { 1, 2 }));
}
#endif

}  // namespace
}  // namespace halvex
