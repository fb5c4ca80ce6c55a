#include "support/devsite.hpp"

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

}  // namespace

const Devsite& devsite()
{
    static const Devsite site = load();
    return site;
}

}  // namespace halvex::test
