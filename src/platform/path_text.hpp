#pragma once
// Paths as this system writes them: the native text of a path is UTF-16 on
// Windows and bytes on POSIX, and each system has its own idea of an absolute
// path and of a separator.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace halvex::platform {

// A path from UTF-8 text. On Windows malformed UTF-8 becomes U+FFFD; on POSIX
// the bytes are taken as they are.
std::filesystem::path path_from_utf8(std::string_view text);
// The path's text as UTF-8; nullopt when it has no Unicode form (unpaired
// surrogates on Windows, bytes that are not UTF-8 on POSIX).
std::optional<std::string> path_to_utf8(const std::filesystem::path& path);
// The path's text for messages, with U+FFFD where it has no Unicode form.
std::string path_display(const std::filesystem::path& path);

// An absolute path in this system's grammar (see platform/windows_path.hpp).
bool is_absolute_path(std::string_view text);
// The characters that end a path component: "\" and "/" on Windows.
std::string_view path_separators();

}  // namespace halvex::platform
