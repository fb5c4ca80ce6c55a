// A Manager-like process for the self-update tests that must own their
// standard output.
//   self_update_child announce
//       captures the update-ready variable as main does, reports whether it
//       is still in the environment ("env set" / "env unset"), announces from
//       several threads and several times, then writes "end".
//   self_update_child install VERIFIED STAGING
//       runs the installer step and writes "result ok" or "result MESSAGE".

#include "platform/path_text.hpp"
#include "self_update/installer.hpp"
#include "self_update/update_ready.hpp"

#include <cstdlib>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#ifdef _WIN32
#include "platform/system.hpp"
#endif

namespace {

bool variable_present()
{
#ifdef _WIN32
    // The C runtime keeps its own copy of the environment; ask the system.
    return halvex::platform::get_env(halvex::update_ready_variable).has_value();
#else
    // Raw, so that a value that is not UTF-8 still counts.
    return std::getenv(std::string(halvex::update_ready_variable).c_str()) != nullptr;
#endif
}

int announce()
{
    halvex::capture_update_ready();
    std::cout << "env " << (variable_present() ? "set" : "unset") << std::endl;
    std::vector<std::thread> frames;
    for (int i = 0; i < 4; ++i)
        frames.emplace_back([] {
            for (int j = 0; j < 50; ++j)
                halvex::announce_update_ready();
        });
    for (auto& t : frames)
        t.join();
    halvex::announce_update_ready();
    std::cout << "end" << std::endl;
    return 0;
}

int install(const char* verified, const char* staging)
{
    auto result = halvex::run_manager_installer(halvex::platform::path_from_utf8(verified),
        "halvex-manager-1.0.6-setup.exe", halvex::platform::path_from_utf8(staging));
    std::cout << "result " << (result ? std::string("ok") : result.error().message) << std::endl;
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "announce" && argc == 2) return announce();
    if (mode == "install" && argc == 4) return install(argv[2], argv[3]);
    return 2;
}
