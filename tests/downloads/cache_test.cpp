#include "crypto/sha256.hpp"
#include "downloads/cache.hpp"
#include "platform/system.hpp"
#include "support/child_process.hpp"
#include "support/platform_setup.hpp"
#include "support/temp_dir.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <gtest/gtest.h>
#include <mutex>
#include <regex>
#include <thread>

namespace halvex {
namespace {

using namespace std::chrono_literals;

std::string hex_sha256(std::string_view bytes)
{
    return crypto::to_lower_hex(crypto::sha256(bytes));
}

// Holds the threads of a round until all have arrived, so that they race.
// Not std::latch: the Windows toolchain's library (GCC 12, no futex) can lose
// its last wake-up under load and leave one thread waiting for ever.
class StartGate {
public:
    explicit StartGate(int count)
        : left_(count)
    {
    }
    void arrive_and_wait()
    {
        std::unique_lock lock(mutex_);
        if (--left_ == 0) {
            open_.notify_all();
            return;
        }
        open_.wait(lock, [&] { return left_ == 0; });
    }

private:
    std::mutex mutex_;
    std::condition_variable open_;
    int left_;
};

PartialFile partial_with(const std::filesystem::path& folder, std::string_view bytes)
{
    auto partial = create_partial_file(folder);
    EXPECT_TRUE(partial);
    EXPECT_TRUE(partial->file().write_all(bytes));
    // The move is needed because the file sits inside the Result; returning *partial plainly would
    // ask for a copy.
    return std::move(*partial);
}

TEST(CheckCachedDownload, ValidOnlyWithTheDigestAndTheDeclaredSize)
{
    test::TempDir dir;
    const std::string content = "verified release bytes";
    const std::string digest = hex_sha256(content);
    test::write_file(dir / "file.bin", content);
    // The content has 22 bytes, so declared sizes of 23 and 21 must fail although the digest fits.
    // Without a declared size the digest alone decides.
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
    // A missing file is an ordinary "not valid" answer, not an error, unlike the unreadable one in
    // the next test.
    auto missing = check_cached_download(dir / "missing.bin", digest, std::nullopt);
    ASSERT_TRUE(missing);
    EXPECT_FALSE(*missing);
}

TEST(CheckCachedDownload, AnUnreadableFileIsAnError)
{
    test::TempDir dir;
    // A folder under the file's name exists but can't be read as a file, which brings about the
    // read failure without changing permissions.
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
    EXPECT_EQ(test::folder_names(dir.path()), (std::vector<std::string> { "abc.bin" }));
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
    EXPECT_EQ(test::folder_names(dir.path()), (std::vector<std::string> { "abc.bin" }));

    auto no_folder = retain_verified_download(partial_with(dir.path(), "x"), dir / "missing" / "abc.bin");
    ASSERT_FALSE(no_folder);
    EXPECT_TRUE(no_folder.error().message.starts_with("Could not retain verified download: "))
        << no_folder.error().message;
    EXPECT_EQ(test::folder_names(dir.path()), (std::vector<std::string> { "abc.bin" }));
}

// Cache files "c00.bin" (oldest) to "c{n-1}.bin", one minute apart.
void make_cache_files(const std::filesystem::path& folder, int n)
{
    // Starting a day back keeps all the files in the past: with ten of them, c00 is 24 h old and
    // c09 is 23 h 51 min old. The two-digit number makes name order match age order.
    auto base = std::filesystem::file_time_type::clock::now() - 24h;
    for (int i = 0; i < n; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "c%02d.bin", i);
        test::write_file(folder / name, name);
        std::filesystem::last_write_time(folder / name, base + i * 1min);
    }
}

// The range is half open: cache_names(0, 10, { 1, 2 }) gives c00 and c03 to c09, eight names.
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
    EXPECT_EQ(test::folder_names(dir.path()), cache_names(2, 10));
}

TEST(PruneDownloadCache, NeverRemovesTheFileJustKept)
{
    test::TempDir dir;
    make_cache_files(dir.path(), 10);
    // The one just kept may be old (a reused name keeps its time).
    prune_download_cache(dir.path(), dir / "c00.bin");
    EXPECT_EQ(test::folder_names(dir.path()), cache_names(0, 10, { 1, 2 }));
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
    EXPECT_EQ(test::folder_names(dir.path()), expected);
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
    EXPECT_EQ(test::folder_names(dir.path()), expected);
}

TEST(PruneDownloadCache, AnUnlistableFolderPrunesNothing)
{
    test::TempDir dir;
    prune_download_cache(dir / "missing", dir / "missing" / "x.bin");
    EXPECT_FALSE(test::present(dir / "missing"));
}

// Many downloads of one file into one staging folder at once, every round
// starting afresh from damaged cache files: each download either returns a
// file that is verified while it holds it, or is the loser of the link that
// reports the cache changed; no other failure, since a damaged file that
// another download has dealt with first is no obstacle. Windows refuses to
// replace a file while another download checks it, so the downloads of one
// process must not all fall back to one name; and a copy that one download
// returns must not be pruned by the others. (POSIX replaces open files:
// there the first of these cannot fail.)
TEST(PlaceVerifiedDownload, ConcurrentPlacementsOverDamagedCacheFiles)
{
    const std::string content(4096, 'v');
    const std::string digest = hex_sha256(content);
    const std::string pid = std::to_string(platform::process_id());
    const std::string changed = "Download cache changed during download; discarding the new copy instead of "
                                "returning an unverified file.";
    struct Case {
        const char* what;
        std::vector<std::string> damaged, verified;
    } cases[] = {
        { "a damaged cache file", { digest + ".bin" }, {} },
        { "a damaged file under the name of this process too", { digest + ".bin", digest + "-" + pid + ".bin" }, {} },
        { "a verified copy under the name of this process", { digest + ".bin" }, { digest + "-" + pid + ".bin" } },
    };
    constexpr int threads = 16;
    constexpr int rounds = 20;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::atomic<int> missing { 0 }, wrong { 0 }, other_failures { 0 };
        std::mutex failure_mutex;
        std::string first_failure;
        for (int round = 0; round < rounds; ++round) {
            test::TempDir dir;
            for (const auto& name : c.damaged)
                test::write_file(dir / name, "damaged");
            for (const auto& name : c.verified)
                test::write_file(dir / name, content);
            std::vector<PartialFile> partials;
            for (int i = 0; i < threads; ++i)
                partials.push_back(partial_with(dir.path(), content));
            StartGate start(threads);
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
                    const std::filesystem::path& path = placed->path();  // held while checked
                    auto valid = check_cached_download(path, digest, content.size());
                    if (!test::present(path))
                        ++missing;
                    else if (!valid || !*valid)
                        ++wrong;
                });
            }
            for (auto& worker : workers)
                worker.join();
            // No partial file is left; the copies are under cache names of
            // this digest.
            for (const auto& name : test::folder_names(dir.path()))
                EXPECT_TRUE(name.starts_with(digest) && name.ends_with(".bin")) << name;
        }
        EXPECT_EQ(other_failures.load(), 0) << first_failure;
        EXPECT_EQ(missing.load(), 0);
        EXPECT_EQ(wrong.load(), 0);
    }
}

// A host holds invalid copies open under both the shared name and the name
// of this process (Windows refuses to replace either): each download keeps
// its copy under a name of its own. POSIX replaces the shared one.
TEST(PlaceVerifiedDownload, InvalidCopiesHeldOpenUnderBothNamesLeadToNamesOfTheirOwn)
{
    test::TempDir dir;
    const std::string content = "verified release bytes";
    const std::string digest = hex_sha256(content);
    const std::string own = digest + "-" + std::to_string(platform::process_id());
    for (const auto& name : { digest + ".bin", own + ".bin" })
        test::write_file(dir / name, "damaged, and loaded by a host");
    test::HeldOpenFile shared_held(dir / (digest + ".bin")), own_held(dir / (own + ".bin"));
    ASSERT_TRUE(shared_held.ok() && own_held.ok());
    auto first = place_verified_download(partial_with(dir.path(), content), dir.path(), digest, content.size());
    ASSERT_TRUE(first) << first.error().message;
    EXPECT_EQ(test::read_file(first->path()), content);
#ifdef _WIN32
    auto second = place_verified_download(partial_with(dir.path(), content), dir.path(), digest, content.size());
    ASSERT_TRUE(second) << second.error().message;
    EXPECT_EQ(test::read_file(second->path()), content);
    const std::regex form(own + "-\\d+\\.bin");
    for (const auto* placed : { &*first, &*second }) {
        std::string name = placed->path().filename().string();
        EXPECT_TRUE(std::regex_match(name, form)) << name;
    }
    EXPECT_NE(first->path(), second->path());
    EXPECT_EQ(test::read_file(dir / (own + ".bin")), "damaged, and loaded by a host");
#else
    EXPECT_EQ(first->path(), dir / (digest + ".bin"));
#endif
}

// A file that another download may still hand over or use stays, however
// old: one that a download of this process holds, and one under the name of
// another copy of the program that runs. Those of a process that has ended,
// and this process's own that nothing holds, go like any other.
TEST(PruneDownloadCache, FilesHeldHereOrNamedForARunningProcessStay)
{
    test::TempDir dir, running_folder, ended_folder;
    test::ChildProcess running(test::helper_program("lock_holder"), { running_folder.path().string() });
    ASSERT_EQ(running.read_line(), "held");
    test::ChildProcess ended(test::helper_program("lock_holder"), { ended_folder.path().string() });
    ASSERT_EQ(ended.read_line(), "held");
    ended.kill();
    const std::string digest = hex_sha256("cached");
    auto named = [&](std::uint32_t pid, const char* rest) { return digest + "-" + std::to_string(pid) + rest; };
    // Oldest first.
    const std::vector<std::string> names = { named(running.pid(), ".bin"), named(running.pid(), "-3.bin"),
        digest + ".bin", named(ended.pid(), ".bin"), named(platform::process_id(), "-1.bin"), "c05.bin", "c06.bin",
        "c07.bin", "c08.bin", "c09.bin", "c10.bin", "c11.bin" };
    auto base = std::filesystem::file_time_type::clock::now() - 24h;
    for (std::size_t i = 0; i < names.size(); ++i) {
        test::write_file(dir / names[i], names[i]);
        std::filesystem::last_write_time(dir / names[i], base + i * 1min);
    }
    VerifiedCacheFile held(dir / (digest + ".bin"));
    prune_download_cache(dir.path(), dir / "c11.bin");
    std::vector<std::string> expected
        = { names[0], names[1], names[2], "c07.bin", "c08.bin", "c09.bin", "c10.bin", "c11.bin" };
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(test::folder_names(dir.path()), expected);
}

#ifdef _WIN32
TEST(PruneDownloadCache, AFileInUseStaysAndTheNextOldestGoes)
{
    test::TempDir dir;
    make_cache_files(dir.path(), 10);
    test::HeldOpenFile held(dir / "c00.bin");
    ASSERT_TRUE(held.ok());
    prune_download_cache(dir.path(), dir / "c09.bin");
    EXPECT_EQ(test::folder_names(dir.path()), cache_names(0, 10, { 1, 2 }));
}
#endif

}  // namespace
}  // namespace halvex
