// Downloading and verifying one large release from the local website over
// loopback, next to `curl -o` followed by `openssl dgst -sha256` on the same
// file in the same run. Prints both throughputs, their ratio and our peak
// memory after a small and after a large download (flat when the body is
// never held).
//
//   download_bench ORIGIN [SIZE_MIB] [ROUNDS]

#include "downloads/partial.hpp"
#include "files/dirs.hpp"
#include "platform/system.hpp"
#include "website/json_requests.hpp"
#include "website/website_requests.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

using namespace halvex;
using namespace std::chrono_literals;

namespace {

// The steady clock runs on through wall-clock changes, so an adjusted system time cannot distort a
// measured span.
double seconds_since(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Peak resident memory of this process in KiB (Linux).
long peak_kib()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    // rfind with position 0 is a prefix test. atol then starts after the six characters of
    // "VmHWM:", skips the blanks and stops before the unit, so "VmHWM:   5120 kB" gives 5120.
    // Without such a line the result is -1.
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
    return -1;
}

// Ends the whole process on a failed request or a status other than 200, so callers need no error
// path. A reply without the key gives an empty string.
std::string json_text(const Result<JsonReply>& reply, const char* key)
{
    if (!reply || reply->status != 200) {
        std::fprintf(stderr, "devsite request failed: %s\n",
            reply ? reply->value.dump().c_str() : reply.error().message.c_str());
        std::exit(1);
    }
    return reply->value.value(key, "");
}

// Asks the website which SHA-256 its generated file of this size has. A failed request or
// unreadable body gives an empty string.
std::string digest_of(const std::string& origin, std::uint64_t size)
{
    auto response = http_get(origin + "/test/files/digest/" + std::to_string(size), std::nullopt, 120s);
    if (!response) return {};
    auto body = read_body_capped(response->body, 4096);
    return body ? nlohmann::json::parse(*body, nullptr, false).value("sha256", "") : "";
}

double ours(const std::string& origin, const std::string& token, std::uint64_t size, const std::string& sha256,
    const std::filesystem::path& staging)
{
    std::string url = origin + "/files/test/ok/" + std::to_string(size);
    auto start = std::chrono::steady_clock::now();
    VerifiedDownload file { url, token, sha256, size, staging, origin };
    auto kept = download_verified_file(file, ignore_download_progress());
    // The clock stops before the result is looked at, so neither the error path nor the removal
    // below counts as download time.
    double took = seconds_since(start);
    if (!kept) {
        std::fprintf(stderr, "download failed: %s\n", kept.error().message.c_str());
        std::exit(1);
    }
    // Next round downloads afresh instead of checking a cached copy.
    (void)remove_path(kept->path());
    return took;
}

// Runs both tools in one shell command. The && makes hashing wait for the finished file, so the
// time is the transfer plus a second pass over the data.
double peer(const std::string& origin, const std::string& token, std::uint64_t size, const std::string& sha256,
    const std::filesystem::path& folder)
{
    std::filesystem::path file = folder / "peer.bin";
    std::string url = origin + "/files/test/ok/" + std::to_string(size);
    std::string command = "curl -sS --fail -o '" + file.string() + "' -H 'Authorization: Bearer " + token + "' '" + url
        + "' && openssl dgst -sha256 '" + file.string() + "' > '" + (folder / "peer.sum").string() + "'";
    auto start = std::chrono::steady_clock::now();
    int rc = std::system(command.c_str());
    double took = seconds_since(start);
    std::ifstream sum(folder / "peer.sum");
    std::string text((std::istreambuf_iterator<char>(sum)), {});
    // --fail turns an HTTP error into a non-zero exit, which also skips openssl. Finding the
    // digest in openssl's output shows that the peer received the same content as our side.
    if (rc != 0 || text.find(sha256) == std::string::npos) {
        std::fprintf(stderr, "peer failed (rc %d): %s\n", rc, text.c_str());
        std::exit(1);
    }
    std::filesystem::remove(file);
    return took;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: download_bench ORIGIN [SIZE_MIB] [ROUNDS]\n");
        return 2;
    }
    std::string origin = argv[1];
    // The shift turns MiB into bytes: the default 1024 becomes 1,073,741,824.
    std::uint64_t size = (argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 1024) << 20;
    int rounds = argc > 3 ? std::atoi(argv[3]) : 3;
    std::string token
        = json_text(post_json(origin, "/test/manifest/token", nlohmann::json::object(), 10s), "access_token");

    // The process id keeps runs at the same time out of each other's folder.
    std::filesystem::path folder
        = std::filesystem::temp_directory_path() / ("halvex-download-bench-" + std::to_string(platform::process_id()));
    std::filesystem::create_directories(folder);
    std::filesystem::path staging = folder / "staging";

    const std::uint64_t small = 64 << 20;
    // The small download has to come first: the kernel's figure is a high-water mark, so after a
    // large one it could no longer show the small one's need. Its time is dropped.
    ours(origin, token, small, digest_of(origin, small), staging);
    long peak_small = peak_kib();

    std::string sha256 = digest_of(origin, size);
    std::vector<double> our_times, peer_times;
    for (int i = 0; i < rounds; ++i) {
        // Alternating, so that neither side always meets a warmer cache.
        peer_times.push_back(peer(origin, token, size, sha256, folder));
        our_times.push_back(ours(origin, token, size, sha256, staging));
    }
    // curl and openssl run as child processes, so their memory is not in this figure.
    long peak_large = peak_kib();
    std::filesystem::remove_all(folder);

    // Other load on the machine can only add time, so the fastest round is the closest to the real
    // cost.
    double best_ours = *std::min_element(our_times.begin(), our_times.end());
    double best_peer = *std::min_element(peer_times.begin(), peer_times.end());
    double mib = static_cast<double>(size) / (1 << 20);
    std::printf("download and verify %.0f MiB over loopback, best of %d\n", mib, rounds);
    std::printf("  ours:                 %7.3f s  %8.1f MiB/s\n", best_ours, mib / best_ours);
    std::printf("  curl -o + openssl:    %7.3f s  %8.1f MiB/s\n", best_peer, mib / best_peer);
    // Both sides move the same bytes, so the inverse ratio of times is the ratio of throughputs:
    // peer 2.0 s and ours 1.6 s print 1.25.
    std::printf("  throughput ratio ours/peer: %.2f\n", best_peer / best_ours);
    std::printf("  our peak memory: %ld KiB after 64 MiB, %ld KiB after %.0f MiB\n", peak_small, peak_large, mib);
    return 0;
}
