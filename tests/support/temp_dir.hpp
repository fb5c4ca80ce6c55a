#pragma once
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace halvex::test {

// A fresh folder under the system's temporary folder, removed with everything
// inside when the value goes.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const char* name) const { return path_ / name; }
    std::filesystem::path operator/(const std::filesystem::path& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

std::string read_file(const std::filesystem::path& p);
// Whether anything, even a dangling link, has this name.
bool present(const std::filesystem::path& p);
void write_file(const std::filesystem::path& p, std::string_view bytes);
// The names of a folder's entries, sorted; none when there is no folder.
std::vector<std::string> folder_names(const std::filesystem::path& folder);

}  // namespace halvex::test
