#pragma once
// A child process for cross-process tests: started with arguments, its
// standard output read line by line, killed at will.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace halvex::test {

class ChildProcess {
public:
    ChildProcess(const std::filesystem::path& program, const std::vector<std::string>& args);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool started() const { return started_; }
    // The child's process id (kept taken on Windows until this value goes).
    std::uint32_t pid() const;
    // One line of the child's output without its line end; nullopt at the end.
    std::optional<std::string> read_line();
    // Kills the child at once and waits for it to be gone.
    void kill();
    // Waits for the child to end; its exit code.
    int wait();

private:
    bool started_ = false;
    bool reaped_ = false;
    std::intptr_t process_ = -1;  // pid or process handle
    std::intptr_t out_ = -1;  // read end of the output pipe
    std::string buffer_;
};

}  // namespace halvex::test
