// Stands in for the Manager's installer in the self-update tests. Appends
// what it saw to the file named by HALVEX_STANDIN_RECORD, one line each:
//   self <its own path as started>
//   arg <argument>          for each argument
//   cwd <working folder>
//   mark <HALVEX_STANDIN_MARK, or "(unset)">
//   fds <open descriptors above the standard three>   (POSIX only)
// then writes "standin on stdout" to standard output. With
// HALVEX_STANDIN_WAIT_FOR set it stays open until that file exists (at most
// two minutes, then it ends with 99); it ends with the code in
// HALVEX_STANDIN_EXIT (0 when unset).

#include "platform/path_text.hpp"
#include "platform/system.hpp"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <thread>

#ifndef _WIN32
#include <fcntl.h>
#endif

namespace {

std::string env_or(const char* name, const char* fallback)
{
    return halvex::platform::get_env(name).value_or(fallback);
}

bool wait_for_file(const std::filesystem::path& p)
{
    auto until = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    std::error_code ec;
    while (!std::filesystem::exists(p, ec)) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

#ifndef _WIN32
int open_descriptors_above_standard()
{
    int open = 0;
    for (int fd = 3; fd < 1024; ++fd)
        if (::fcntl(fd, F_GETFD) != -1) ++open;
    return open;
}
#endif

}  // namespace

int main(int argc, char** argv)
{
    auto record_path = halvex::platform::get_env("HALVEX_STANDIN_RECORD");
    if (!record_path) return 98;
#ifndef _WIN32
    int inherited = open_descriptors_above_standard();  // before the record adds its own
#endif
    {
        std::ofstream record(halvex::platform::path_from_utf8(*record_path), std::ios::app | std::ios::binary);
        record << "self " << argv[0] << "\n";
        for (int i = 1; i < argc; ++i)
            record << "arg " << argv[i] << "\n";
        record << "cwd " << halvex::platform::path_to_utf8(std::filesystem::current_path()).value_or("?") << "\n";
        record << "mark " << env_or("HALVEX_STANDIN_MARK", "(unset)") << "\n";
#ifndef _WIN32
        record << "fds " << inherited << "\n";
#endif
    }
    std::cout << "standin on stdout" << std::endl;
    if (auto wait_for = halvex::platform::get_env("HALVEX_STANDIN_WAIT_FOR")) {
        if (!wait_for_file(halvex::platform::path_from_utf8(*wait_for))) return 99;
    }
    return std::stoi(env_or("HALVEX_STANDIN_EXIT", "0"));
}
