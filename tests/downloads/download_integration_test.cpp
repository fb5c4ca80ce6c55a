// Verified downloads from the local website: the origin and size rules ahead
// of any request, the statuses, bodies of the wrong length or content, the
// cache placement around files in use, and the stall limit.

#include "downloads/partial.hpp"
#include "downloads/recording_progress.hpp"
#include "platform/system.hpp"
#include "support/devsite.hpp"
#include "support/platform_setup.hpp"
#include "support/temp_dir.hpp"
#include "website/json_requests.hpp"
#include "website/website_requests.hpp"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace halvex {
namespace {

using namespace std::chrono_literals;

std::string origin()
{
    return test::devsite().http_origin();
}

std::string issue_token()
{
    auto reply = post_json(origin(), "/test/manifest/token", nlohmann::json::object(), 5s);
    EXPECT_TRUE(reply) << reply.error().message;
    return reply ? reply->value.value("access_token", "") : "";
}

const std::string& token()
{
    static const std::string t = issue_token();
    return t;
}

std::string file_url(const std::string& scenario, std::uint64_t size, const std::string& query = "")
{
    return origin() + "/files/test/" + scenario + "/" + std::to_string(size) + query;
}

// Whether the website saw a request tagged so (/test/echo?tag=...).
bool website_saw(const std::string& tag)
{
    auto seen = http_get(origin() + "/test/seen/" + tag, std::nullopt, 5s);
    return seen && seen->status == 200;
}

// The path of a verified file; no other download runs meanwhile, so the hold
// on it may go at once.
Result<std::filesystem::path> path_of(Result<VerifiedCacheFile> file)
{
    if (!file) return std::unexpected(std::move(file.error()));
    return file->path();
}

struct Download {
    test::TempDir root;
    std::filesystem::path staging = root / "staging";
    test::RecordingProgress progress;

    Result<std::filesystem::path> run(const std::string& url, std::string_view sha256,
        std::optional<std::uint64_t> size, const DownloadTimeLimits& limits = {})
    {
        return path_of(download_verified_file({ .url = url,
                                                  .token = token(),
                                                  .sha256 = sha256,
                                                  .size = size,
                                                  .staging_folder = staging,
                                                  .origin = origin(),
                                                  .limits = limits },
            progress));
    }
    // The generated file of that scenario, declared with its real size.
    Result<std::filesystem::path> run(const std::string& scenario, std::uint64_t size)
    {
        return run(file_url(scenario, size), test::devsite_pattern_sha256(size), size);
    }
    std::filesystem::path cache_name(std::uint64_t size) const
    {
        return staging / (test::devsite_pattern_sha256(size) + ".bin");
    }
    std::filesystem::path own_cache_name(std::uint64_t size) const
    {
        return staging / (test::devsite_pattern_sha256(size) + "-" + std::to_string(platform::process_id()) + ".bin");
    }
};

AppError error_of(const Result<std::filesystem::path>& result)
{
    return result ? AppError::local("(success)") : result.error();
}

TEST(Download, AReleaseOnAnotherOriginIsNeverAsked)
{
    const auto& site = test::devsite();
    const std::string path = "/test/echo?tag=";
    const std::string cases[] = {
        "http://localhost:" + std::to_string(site.http_port) + path + "dl-host",  // the same server by another name
        "https://127.0.0.1:" + std::to_string(site.http_port) + path + "dl-scheme",
        "http://127.0.0.1:" + std::to_string(site.https_port) + path + "dl-port",
    };
    for (const auto& url : cases) {
        SCOPED_TRACE(url);
        Download d;
        auto r = d.run(url, test::devsite_pattern_sha256(10), 10);
        EXPECT_EQ(
            error_of(r), AppError::download("Release URL is outside the configured website; the token was not sent."));
        EXPECT_FALSE(test::present(d.staging));
    }
    EXPECT_FALSE(website_saw("dl-host"));
}

// Release URLs that read differently to a looser parser: the token goes only
// where the origin rule read the URL, and never with a user name.
TEST(Download, ReleaseUrlsWithUserInfoOrEncodedHostsKeepTheTokenOnTheWebsite)
{
    const std::string port = std::to_string(test::devsite().http_port);
    const std::string echo = "/test/echo?tag=";
    struct Case {
        std::string url;
        const char* tag;
        std::string message_start;
        bool website_asked;
    } cases[] = {
        { "http://user:secret@127.0.0.1:" + port + echo + "dl-userinfo", "dl-userinfo", "Origin http://", false },
        // The text before "@" is a user name: the host is localhost.
        { "http://127.0.0.1:" + port + "@localhost:" + port + echo + "dl-at-host", "dl-at-host",
            "Release URL is outside the configured website", false },
        // The standard reads "\" as "/": the website with the path "/@localhost:...",
        // where a looser reading would send the token to "localhost".
        { origin() + "\\@localhost:" + port + echo + "dl-backslash", "dl-backslash", "Download refused (HTTP 404).",
            false },
        { "http://local%68ost:" + port + echo + "dl-pct-other", "dl-pct-other",
            "Release URL is outside the configured website", false },
        // Decoded, the host is the website's own: asked there, and only there.
        { "http://%31%32%37.0.0.1:" + port + echo + "dl-pct-same", "dl-pct-same", "Download exceeds the 10 byte limit.",
            true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        Download d;
        auto r = d.run(c.url, test::devsite_pattern_sha256(10), 10);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().kind, ErrorKind::Download);
        EXPECT_TRUE(r.error().message.starts_with(c.message_start)) << r.error().message;
        EXPECT_EQ(r.error().message.find("secret"), std::string::npos) << r.error().message;
        EXPECT_EQ(website_saw(c.tag), c.website_asked);
        EXPECT_EQ(test::folder_names(d.staging), std::vector<std::string> {});
    }
}

// A redirect is never followed, wherever it points: the download fails with
// it, and the place it names is never asked.
TEST(Download, RedirectsToAnotherOriginOrSchemeAreNeverFollowed)
{
    const auto& site = test::devsite();
    const std::string echo = "/test/echo?tag=";
    const std::string targets[] = {
        "http://localhost:" + std::to_string(site.http_port) + echo + "dl-redirect-host",
        site.https_origin() + echo + "dl-redirect-scheme",
        "http://127.0.0.1:" + std::to_string(site.https_port) + echo + "dl-redirect-port",
    };
    auto percent_encoded = [](const std::string& text) {
        static const char* hex = "0123456789ABCDEF";
        std::string out;
        for (unsigned char ch : text) {
            if (std::isalnum(ch) || ch == '.' || ch == '-' || ch == '_')
                out += static_cast<char>(ch);
            else
                out += std::string("%") + hex[ch >> 4] + hex[ch & 15];
        }
        return out;
    };
    for (const std::string code : { "301", "302", "303", "307", "308" }) {
        for (const auto& target : targets) {
            SCOPED_TRACE(code + " " + target);
            Download d;
            auto r = d.run(origin() + "/test/status/" + code + "?location=" + percent_encoded(target),
                test::devsite_pattern_sha256(10), 10);
            EXPECT_EQ(error_of(r),
                AppError::download("Server requested a redirect to " + target + ". Refusing to follow it."));
            EXPECT_EQ(test::folder_names(d.staging), std::vector<std::string> {});
        }
    }
    for (const char* tag : { "dl-redirect-host", "dl-redirect-scheme", "dl-redirect-port" })
        EXPECT_FALSE(website_saw(tag)) << tag;
}

TEST(Download, TwoGibibytesMayBeDeclaredOneByteMoreIsRefusedBeforeAsking)
{
    Download d;
    auto at_limit = d.run(file_url("ok", 1000), test::devsite_pattern_sha256(1000), 2147483648ull);
    EXPECT_EQ(error_of(at_limit), AppError::download("Size mismatch: got 1000, expected 2147483648."));

    auto above = d.run(origin() + "/test/echo?tag=dl-too-big", test::devsite_pattern_sha256(1000), 2147483649ull);
    EXPECT_EQ(error_of(above), AppError::download("Download exceeds the 2147483648 byte limit."));
    EXPECT_FALSE(website_saw("dl-too-big"));
    EXPECT_EQ(test::folder_names(d.staging), std::vector<std::string> {});
}

TEST(Download, ABodyOfTheWrongLengthOrContentLeavesNothing)
{
    const std::uint64_t size = 300000;  // more than one chunk
    struct Case {
        const char* scenario;
        AppError expected;
    } cases[] = {
        { "long", AppError::download("Download exceeds the 300000 byte limit.") },
        { "short", AppError::download("Size mismatch: got 299999, expected 300000.") },
        { "corrupt", AppError::download("SHA-256 mismatch. File discarded, nothing installed.") },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.scenario);
        Download d;
        EXPECT_EQ(error_of(d.run(c.scenario, size)), c.expected);
        EXPECT_EQ(test::folder_names(d.staging), std::vector<std::string> {});
    }
}

TEST(Download, StatusesOtherThan200)
{
    Download d;
    const std::string url = file_url("ok", 10);
    const std::string sha256 = test::devsite_pattern_sha256(10);
    auto signed_out = path_of(download_verified_file({ .url = url,
                                                         .token = "not-a-token-the-site-issued",
                                                         .sha256 = sha256,
                                                         .size = 10,
                                                         .staging_folder = d.staging,
                                                         .origin = origin() },
        d.progress));
    EXPECT_EQ(error_of(signed_out),
        AppError::download("unauthorized", "Your sign-in expired or was revoked. Sign in again."));
    EXPECT_EQ(error_of(d.run("status-404", 10)), AppError::download("Download refused (HTTP 404)."));
    // A refused redirect keeps its message, now as a download error.
    EXPECT_EQ(error_of(d.run("status-302", 10)),
        AppError::download("Server requested a redirect to /files/elsewhere.zip. Refusing to follow it."));
    EXPECT_EQ(test::folder_names(d.staging), std::vector<std::string> {});
    EXPECT_TRUE(d.progress.reports.empty());
}

TEST(Download, AVerifiedFileLandsInTheCacheUnderItsDigest)
{
    const std::uint64_t size = 700000;
    Download d;
    auto kept = d.run("ok", size);
    ASSERT_TRUE(kept) << kept.error().message;
    EXPECT_EQ(*kept, d.cache_name(size));
    EXPECT_EQ(test::read_file(*kept), test::devsite_pattern(size));
    EXPECT_EQ(test::folder_names(d.staging), std::vector<std::string> { kept->filename().string() });
    ASSERT_FALSE(d.progress.reports.empty());
    EXPECT_EQ(d.progress.reports.back(), (test::ProgressReport { size, true, size }));

    // Without a declared size (and without a Content-Length) any body whose
    // digest matches is taken.
    Download chunked;
    auto undeclared = chunked.run(file_url("chunked", size), test::devsite_pattern_sha256(size), std::nullopt);
    ASSERT_TRUE(undeclared) << undeclared.error().message;
    EXPECT_EQ(chunked.progress.reports.back(), (test::ProgressReport { size, false, 0 }));
}

TEST(Download, ASecondDownloadReusesTheCachedFile)
{
    const std::uint64_t size = 600000;
    Download d;
    ASSERT_TRUE(d.run("ok", size));
    // Whole seconds: what every file system (and Wine) keeps exactly.
    auto old = std::chrono::floor<std::chrono::seconds>(std::filesystem::file_time_type::clock::now() - 48h);
    std::filesystem::last_write_time(d.cache_name(size), old);
    d.progress.reports.clear();

    auto again = d.run("ok", size);
    ASSERT_TRUE(again) << again.error().message;
    EXPECT_EQ(*again, d.cache_name(size));
    EXPECT_EQ(std::filesystem::last_write_time(*again), old);  // the same file, not a replacement
    EXPECT_EQ(test::folder_names(d.staging), std::vector<std::string> { again->filename().string() });
    // The download itself still ran to the end, chunk by chunk.
    ASSERT_GE(d.progress.reports.size(), 3u);
    for (std::size_t i = 1; i < d.progress.reports.size(); ++i)
        EXPECT_GT(d.progress.reports[i].received, d.progress.reports[i - 1].received);
    EXPECT_EQ(d.progress.last(), size);
}

TEST(Download, ACorruptCacheFileIsReplaced)
{
    const std::uint64_t size = 5000;
    Download d;
    std::filesystem::create_directories(d.staging);
    test::write_file(d.cache_name(size), "damaged");
    auto kept = d.run("ok", size);
    ASSERT_TRUE(kept) << kept.error().message;
    EXPECT_EQ(*kept, d.cache_name(size));
    EXPECT_EQ(test::read_file(*kept), test::devsite_pattern(size));
}

TEST(Download, AValidCacheFileIsReusedWhileHeldOpen)
{
    const std::uint64_t size = 5000;
    Download d;
    std::filesystem::create_directories(d.staging);
    test::write_file(d.cache_name(size), test::devsite_pattern(size));
    test::HeldOpenFile held(d.cache_name(size));
    ASSERT_TRUE(held.ok());
    auto kept = d.run("ok", size);
    ASSERT_TRUE(kept) << kept.error().message;
    EXPECT_EQ(*kept, d.cache_name(size));
    EXPECT_EQ(test::folder_names(d.staging), std::vector<std::string> { kept->filename().string() });
}

// Only Windows reports a file held open as in use; on POSIX an open file can
// always be replaced, so the invalid copy simply goes.
TEST(Download, AnInvalidCacheFileHeldOpenLeadsToTheNameOfThisProcess)
{
    const std::uint64_t size = 5000;
    Download d;
    std::filesystem::create_directories(d.staging);
    test::write_file(d.cache_name(size), "damaged, and loaded by a host");
    test::HeldOpenFile held(d.cache_name(size));
    ASSERT_TRUE(held.ok());
    auto kept = d.run("ok", size);
    ASSERT_TRUE(kept) << kept.error().message;
    EXPECT_EQ(test::read_file(*kept), test::devsite_pattern(size));
#ifdef _WIN32
    EXPECT_EQ(*kept, d.own_cache_name(size));
    EXPECT_EQ(test::read_file(d.cache_name(size)), "damaged, and loaded by a host");

    // A valid file of this process's name is reused.
    // Whole seconds: what every file system (and Wine) keeps exactly.
    auto old = std::chrono::floor<std::chrono::seconds>(std::filesystem::file_time_type::clock::now() - 48h);
    std::filesystem::last_write_time(d.own_cache_name(size), old);
    auto again = d.run("ok", size);
    ASSERT_TRUE(again) << again.error().message;
    EXPECT_EQ(*again, d.own_cache_name(size));
    EXPECT_EQ(std::filesystem::last_write_time(*again), old);
#else
    EXPECT_EQ(*kept, d.cache_name(size));
#endif
}

TEST(Download, AStalledBodyFailsAfterTheStallLimit)
{
    Download d;
    auto stalled = d.run(file_url("stall", 100000), test::devsite_pattern_sha256(100000), 100000, { 5s, 1s });
    EXPECT_EQ(error_of(stalled), AppError::download("Download failed: the website sent nothing for 1 second"));
    EXPECT_EQ(test::folder_names(d.staging), std::vector<std::string> {});
    EXPECT_EQ(d.progress.last(), 50000u);
}

TEST(Download, AWebsiteThatNeverAnswersFailsAfterTheStallLimit)
{
    Download d;
    auto silent = d.run(origin() + "/test/silent", test::devsite_pattern_sha256(10), 10, { 5s, 1s });
    // The request's own failure, as a download error with an empty code.
    EXPECT_EQ(
        error_of(silent), AppError::download("Could not reach the website: the website sent nothing for 1 second"));
    EXPECT_EQ(test::folder_names(d.staging), std::vector<std::string> {});
}

TEST(Download, ASlowBodyThatKeepsComingOutlastsTheConnectAndStallLimits)
{
    // About 2.5 s in all, with a pause of 0.5 s between pieces: longer than
    // both limits, but never a second without a byte.
    const std::uint64_t size = 24576;
    Download d;
    auto kept
        = d.run(file_url("slow", size, "?piece=4096&every=500"), test::devsite_pattern_sha256(size), size, { 1s, 1s });
    ASSERT_TRUE(kept) << kept.error().message;
    EXPECT_EQ(test::read_file(*kept), test::devsite_pattern(size));
}

TEST(Download, ABodyThatKeepsComingTooSlowlyEndsAtItsWholeLimit)
{
    // A piece of 1 KiB every half second (12 s in all) against 2 s plus
    // 24 KiB at 8 KiB a second: about 5 s.
    const std::uint64_t size = 24576;
    Download d;
    auto slow = d.run(file_url("slow", size, "?piece=1024&every=500"), test::devsite_pattern_sha256(size), size,
        { 1s, 1s, 2s, 8192 });
    EXPECT_EQ(error_of(slow), AppError::download("Download failed: the website sent its answer too slowly"));
    EXPECT_EQ(test::folder_names(d.staging), std::vector<std::string> {});
}

// Header lines, interim answers and trailers carry no file data: a website
// dripping them, each well inside the stall limit, is cut off by the stall
// limit or the whole limit, whichever comes first. Without that, a line every
// half second would hold the download for the 30 s of the drip.
TEST(Download, AWebsiteDrippingLinesWithoutDataIsCutOff)
{
    const std::uint64_t size = 1000;
    const DownloadTimeLimits limits { 2s, 2s, 3s, 1 << 20 };
    struct Case {
        const char* scenario;
        const char* prefix;  // the head has not arrived: the request fails
    } cases[] = {
        { "drip-head", "Could not reach the website: " },
        { "drip-continue", "Could not reach the website: " },
        { "drip-trailers", "Download failed: " },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.scenario);
        Download d;
        auto started = std::chrono::steady_clock::now();
        auto r = d.run(
            file_url(c.scenario, size, "?every=500&lines=60"), test::devsite_pattern_sha256(size), size, limits);
        auto took = std::chrono::steady_clock::now() - started;
        ASSERT_FALSE(r);
        EXPECT_TRUE(r.error().message.starts_with(c.prefix)) << r.error().message;
        EXPECT_LT(took, 8s);
        EXPECT_EQ(test::folder_names(d.staging), std::vector<std::string> {});
    }
}

// The same answers with few lines get through: the lines alone are no fault.
TEST(Download, AFewHeaderLinesInterimAnswersOrTrailersAreRead)
{
    const std::uint64_t size = 1000;
    for (const char* scenario : { "drip-head", "drip-continue", "drip-trailers" }) {
        SCOPED_TRACE(scenario);
        Download d;
        auto kept = d.run(file_url(scenario, size, "?every=10&lines=5"), test::devsite_pattern_sha256(size), size);
        ASSERT_TRUE(kept) << kept.error().message;
        EXPECT_EQ(test::read_file(*kept), test::devsite_pattern(size));
    }
}

TEST(Download, ALargeBodyIsStreamedAndVerified)
{
    const std::uint64_t size = 48ull << 20;
    Download d;
    auto kept = d.run("ok", size);
    ASSERT_TRUE(kept) << kept.error().message;
    EXPECT_EQ(std::filesystem::file_size(*kept), size);
    EXPECT_EQ(d.progress.last(), size);
}

TEST(Download, EightCacheFilesAreKept)
{
    Download d;
    std::filesystem::path first;
    for (std::uint64_t size = 1000; size < 1010; ++size) {
        auto kept = d.run("ok", size);
        ASSERT_TRUE(kept) << kept.error().message;
        if (size == 1000) first = *kept;
        // Distinct times even on file systems with coarse ones.
        std::filesystem::last_write_time(
            *kept, std::filesystem::file_time_type::clock::now() - 1h + (size - 1000) * 1min);
    }
    EXPECT_EQ(test::folder_names(d.staging).size(), 8u);
    EXPECT_FALSE(test::present(first));
    EXPECT_FALSE(test::present(d.cache_name(1001)));
    EXPECT_TRUE(test::present(d.cache_name(1009)));
}

}  // namespace
}  // namespace halvex
