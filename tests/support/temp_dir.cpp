#include "support/temp_dir.hpp"

#include "files/dirs.hpp"
#include "platform/fs.hpp"
#include "platform/system.hpp"

#include <algorithm>
#include <atomic>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <system_error>

namespace halvex::test {

TempDir::TempDir()
{
    static std::atomic<unsigned> counter { 0 };
    std::random_device rd;
    auto base = std::filesystem::temp_directory_path();
    for (int attempt = 0; attempt < 100; ++attempt) {
        // The process id separates test programs running side by side, the counter separates
        // folders within one process, and the random part helps when a process id comes round
        // again.
        auto candidate = base
            / ("halvex-test-" + std::to_string(platform::process_id()) + "-" + std::to_string(counter++) + "-"
                + std::to_string(rd() % 100000));
        std::error_code ec;
        // An existing folder makes create_directory return false, so a taken name leads to another
        // attempt and is not shared.
        if (std::filesystem::create_directory(candidate, ec)) {
            path_ = std::filesystem::canonical(candidate);
            return;
        }
    }
    throw std::runtime_error("cannot create a temporary folder");
}

TempDir::~TempDir()
{
    (void)remove_path(path_);
}

std::string read_file(const std::filesystem::path& p)
{
    std::ifstream in(p, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + p.string());
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

bool present(const std::filesystem::path& p)
{
    return platform::link_metadata(p).has_value();
}

void write_file(const std::filesystem::path& p, std::string_view bytes)
{
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    if (!out) throw std::runtime_error("cannot write " + p.string());
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::vector<std::string> folder_names(const std::filesystem::path& folder)
{
    std::vector<std::string> names;
    if (!present(folder)) return names;
    for (const auto& e : std::filesystem::directory_iterator(folder))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace halvex::test
