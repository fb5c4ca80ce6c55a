// Fingerprints a bundle of 1 GiB in 2,000 files and hashes the same files
// with sha256sum and openssl in the same run; prints each tool's best time
// of three rounds and our speed as a ratio against each.
//
//   bundle_fingerprint_bench [FOLDER]   (default: a folder under /tmp, kept
//                                        between runs)

#include "bundle_scan/fingerprint.hpp"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr int folder_count = 20;
constexpr int files_per_folder = 100;
constexpr std::size_t file_bytes = (std::size_t { 1 } << 30) / (folder_count * files_per_folder);

// Random content (nothing a file system could compress or skip), written
// once; a tree of the right shape is reused.
void make_tree(const fs::path& root)
{
    if (fs::exists(root / "done")) return;
    fs::remove_all(root);
    std::mt19937_64 random(7);
    std::vector<std::uint64_t> block(file_bytes / 8 + 1);
    for (int d = 0; d < folder_count; ++d) {
        fs::path folder = root / "Contents" / ("part-" + std::to_string(d));
        fs::create_directories(folder);
        for (int f = 0; f < files_per_folder; ++f) {
            for (auto& word : block)
                word = random();
            std::ofstream out(folder / ("file-" + std::to_string(f) + ".bin"), std::ios::binary);
            out.write(reinterpret_cast<const char*>(block.data()), static_cast<std::streamsize>(file_bytes));
        }
    }
    std::ofstream(root / "done").put('\n');
}

template <typename Work> double best_of_three(Work work)
{
    double best = 1e300;
    for (int round = 0; round < 3; ++round) {
        auto start = std::chrono::steady_clock::now();
        if (!work()) std::exit(1);
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    return best;
}

bool run_tool(const fs::path& root, const char* tool)
{
    std::string command
        = "cd '" + (root / "Contents").string() + "' && find . -type f -print0 | xargs -0 " + tool + " > /dev/null";
    if (std::system(command.c_str()) == 0) return true;
    std::fprintf(stderr, "%s failed\n", tool);
    return false;
}

}  // namespace

int main(int argc, char** argv)
{
    fs::path root = argc > 1 ? fs::path(argv[1]) : fs::temp_directory_path() / "halvex-bundle-bench";
    make_tree(root);
    // Everything read once first, so every tool meets a warm page cache.
    run_tool(root, "cat");

    std::size_t members = 0;
    double ours = best_of_three([&] {
        auto fingerprint = halvex::fingerprint_trusted_root(root / "Contents", {});
        if (!fingerprint) std::fprintf(stderr, "fingerprint failed: %s\n", fingerprint.error().message.c_str());
        members = fingerprint ? fingerprint->size() : 0;
        return fingerprint.has_value();
    });
    double sha256sum = best_of_three([&] { return run_tool(root, "sha256sum"); });
    double openssl = best_of_three([&] { return run_tool(root, "openssl dgst -sha256"); });

    std::printf("files %zu, %.0f MiB\n", members, double(members) * double(file_bytes) / (1 << 20));
    std::printf("fingerprint_trusted_root %.3f s\n", ours);
    std::printf("sha256sum                %.3f s  (ours %.2fx faster)\n", sha256sum, sha256sum / ours);
    std::printf("openssl dgst -sha256     %.3f s  (ours %.2fx faster)\n", openssl, openssl / ours);
    return 0;
}
