#pragma once
// Platform conditions that tests must set up with the system's own calls.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

namespace halvex::test {

// Creates a symbolic link; false (with the reason) when the system refuses.
// Tests that need a link use HALVEX_MAKE_LINK_OR_SKIP: Windows systems may not
// allow links (Wine has none), while POSIX always does.
bool make_symlink(
    const std::filesystem::path& target, const std::filesystem::path& link, bool to_folder, std::string* why = nullptr);
// Windows: creates a junction to a folder. Elsewhere false.
bool make_junction(const std::filesystem::path& target, const std::filesystem::path& link, std::string* why = nullptr);

#ifdef _WIN32
#define HALVEX_MAKE_LINK_OR_SKIP(target, link, to_folder)                                                              \
    do {                                                                                                               \
        std::string why_;                                                                                              \
        if (!::halvex::test::make_symlink(target, link, to_folder, &why_)) GTEST_SKIP() << why_;                       \
    } while (0)
#else
#define HALVEX_MAKE_LINK_OR_SKIP(target, link, to_folder)                                                              \
    do {                                                                                                               \
        std::string why_;                                                                                              \
        ASSERT_TRUE(::halvex::test::make_symlink(target, link, to_folder, &why_)) << why_;                             \
    } while (0)
#endif

void set_read_only(const std::filesystem::path& p, bool read_only);
// Sets the time of the last write, also beyond what file_time_type converts
// (libstdc++ overflows past the year 2262).
bool set_modification_time(const std::filesystem::path& p, std::int64_t unix_seconds);

// Keeps a file open the way a DAW host holds a loaded plug-in: on Windows
// without delete sharing. On POSIX a plain open file.
class HeldOpenFile {
public:
    explicit HeldOpenFile(const std::filesystem::path& p);
    ~HeldOpenFile();
    HeldOpenFile(const HeldOpenFile&) = delete;
    HeldOpenFile& operator=(const HeldOpenFile&) = delete;
    bool ok() const { return handle_ != -1; }

private:
    std::intptr_t handle_ = -1;
};

// Whether the tests run under Wine: Windows code, but every file operation a
// round trip to the wine server, and some Windows behaviour missing.
bool running_under_wine();

// The folder of the running test executable.
std::filesystem::path executable_dir();
// A helper program built beside the tests ("lock_holder"), with the system's
// suffix for programs.
std::filesystem::path helper_program(const std::string& name);

}  // namespace halvex::test
