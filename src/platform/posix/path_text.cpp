// POSIX: paths are bytes, UTF-8 by convention only.

#include "platform/path_text.hpp"

#include "base/utf.hpp"
#include "platform/windows_path.hpp"

namespace halvex::platform {

// Passes path bytes to and from text unchanged. path_from_utf8 does not check its input;
// path_to_utf8 yields nullopt for invalid UTF-8, while path_display gives lossy text that may not
// name the same file.
std::filesystem::path path_from_utf8(std::string_view text)
{
    return std::filesystem::path(std::string(text));
}

std::optional<std::string> path_to_utf8(const std::filesystem::path& path)
{
    if (!is_valid_utf8(path.native())) return std::nullopt;
    return path.native();
}

std::string path_display(const std::filesystem::path& path)
{
    return utf8_lossy(path.native());
}

bool is_absolute_path(std::string_view text)
{
    return is_absolute_posix_path(text);
}

std::string_view path_separators()
{
    return "/";
}

}  // namespace halvex::platform
