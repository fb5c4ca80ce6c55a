// Extracts one archive with extract_archive and prints the seconds it took
// and the process's peak resident memory: archive_extract_bench ARCHIVE DEST

#include "archive/zip_limits.hpp"

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>

namespace {

// Peak resident set in KiB, from the kernel's status file (Linux).
long peak_rss_kib()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
    return -1;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s ARCHIVE DESTINATION\n", argv[0]);
        return 2;
    }
    auto start = std::chrono::steady_clock::now();
    auto names = halvex::extract_archive(argv[1], argv[2], halvex::ExtractionLimits {});
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!names) {
        std::fprintf(stderr, "extraction failed: %s\n", names.error().message.c_str());
        return 1;
    }
    std::printf("%.3f %ld\n", seconds, peak_rss_kib());
    return 0;
}
