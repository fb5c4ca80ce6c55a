#pragma once
// The Windows path grammar as pure functions, so that both targets test it.

#include <filesystem>
#include <string>
#include <string_view>

namespace halvex {

// An absolute Windows path: "X:" and a separator, a UNC path
// ("\\server\share"), or a verbatim or device path ("\\?\", "\\.\").
bool is_absolute_windows_path(std::string_view text);
// An absolute POSIX path.
bool is_absolute_posix_path(std::string_view text);

// The "\\?\" form of a path the system has already made absolute: "/" becomes
// "\", a UNC path gets "\\?\UNC\", a verbatim path stays as it is and a device path ("\\.\")
// becomes verbatim. Without the
// closing NUL; the caller adds it after checking for embedded NULs.
std::u16string verbatim_from_full_path(std::u16string_view full);

// The plain UTF-16 form of a path with one closing NUL unit, nothing else
// changed and no test for embedded NULs.
std::u16string wide_path(const std::filesystem::path& path);

}  // namespace halvex
