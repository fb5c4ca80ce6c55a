/*
 * Finds the running test website through a JSON file in a folder beside the test programs' own,
 * and recreates the bytes of its release files. devsite() loads the ports and keys once and keeps
 * them for the life of the process. append_pattern() feeds both the full bytes and the hash, so
 * the two agree for the same size.
 */
#include "support/devsite.hpp"

#include "crypto/sha256.hpp"
#include "support/child_process.hpp"
#include "support/platform_setup.hpp"
#include "support/temp_dir.hpp"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>

namespace halvex::test {
namespace {

std::filesystem::path devsite_dir()
{
    return executable_dir().parent_path() / "devsite";
}

#ifndef _WIN32
void run_launcher(const char* command)
{
    ChildProcess launcher(HALVEX_NODE, { HALVEX_DEVSITE_LAUNCH, command, devsite_dir().string() });
    if (!launcher.started()) return;
    // Reading to the end keeps the launcher from blocking on a full pipe before wait().
    while (launcher.read_line()) { }
    launcher.wait();
}
#endif

Devsite load()
{
    auto info_path = devsite_dir() / "devsite.json";
#ifndef _WIN32
    if (!present(info_path)) {
        run_launcher("start");
        // Registered only by the process that tried to start the site, so one started by ctest is
        // left running.
        std::atexit([] { run_launcher("stop"); });
    }
#endif
    if (!present(info_path)) {
        std::fprintf(stderr, "no devsite running: %s is missing (ctest starts it with the devsite_start test)\n",
            info_path.string().c_str());
        std::abort();
    }
    auto info = nlohmann::json::parse(read_file(info_path));
    return { info.at("http").get<std::uint16_t>(), info.at("https").get<std::uint16_t>(),
        info.at("ca_pem").get<std::string>(), info.at("other_ca_pem").get<std::string>(),
        info.at("manifest_key_pem").get<std::string>() };
}

constexpr std::uint64_t pattern_period = 65521;

// `count` bytes of the pattern from stream position `pos`.
void append_pattern(std::string& out, std::uint64_t pos, std::uint64_t count)
{
    for (std::uint64_t i = pos; i < pos + count; ++i) {
        std::uint64_t j = i % pattern_period;
        // At j = 300 this is 9300 + 1 = 9301, whose low byte is 85.
        out.push_back(static_cast<char>((j * 31 + (j >> 8)) & 0xff));
    }
}

}  // namespace

std::string devsite_pattern(std::uint64_t size)
{
    std::string out;
    out.reserve(size);
    append_pattern(out, 0, size);
    return out;
}

std::string devsite_pattern_sha256(std::uint64_t size)
{
    // Whole periods hash the same bytes again and again.
    std::string period;
    append_pattern(period, 0, pattern_period);
    crypto::Sha256 hash;
    std::uint64_t done = 0;
    for (; size - done >= pattern_period; done += pattern_period)
        hash.update(period);
    // The rest is shorter than a period: 131100 bytes make two updates of 65521 and one of 58.
    hash.update(std::string_view(period).substr(0, size - done));
    return crypto::to_lower_hex(hash.finish());
}

const Devsite& devsite()
{
    static const Devsite site = load();
    return site;
}

}  // namespace halvex::test
