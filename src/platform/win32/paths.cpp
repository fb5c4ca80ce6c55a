/*
 * Turns a path into an absolute verbatim wide string that can be handed to W calls. Empty paths
 * and embedded nulls are refused first, then GetFullPathNameW resolves the path and
 * verbatim_from_full_path rewrites the result. Failures come back as IoResult errors.
 */
#include "platform/win32/paths.hpp"

#include "platform/win32/errors.hpp"
#include "platform/windows_path.hpp"

#include <windows.h>

namespace halvex::platform {

IoResult<std::wstring> verbatim_wide_path(const std::filesystem::path& path)
{
    const std::wstring& in = path.native();
    if (in.empty()) return std::unexpected(io_error(IoErrorKind::InvalidInput, "Path is empty"));
    if (in.find(L'\0') != std::wstring::npos)
        return std::unexpected(io_error(IoErrorKind::InvalidInput, "Path contains a null character"));
    // With no buffer the call returns the size including the terminator, later the length without
    // it: for C:\a, need is 5 and got is 4.
    DWORD need = GetFullPathNameW(in.c_str(), 0, nullptr, nullptr);
    if (need == 0) return std::unexpected(win32::last_error());
    std::wstring full(need, L'\0');
    DWORD got = GetFullPathNameW(in.c_str(), need, full.data(), nullptr);
    if (got == 0 || got >= need) return std::unexpected(win32::last_error());
    full.resize(got);
    std::u16string v
        = verbatim_from_full_path(std::u16string_view(reinterpret_cast<const char16_t*>(full.data()), full.size()));
    std::wstring out(v.begin(), v.end());
    if (out.find(L'\0') != std::wstring::npos)
        return std::unexpected(io_error(IoErrorKind::InvalidInput, "Path contains a null character"));
    // This null counts in the string's size().
    out.push_back(L'\0');
    return out;
}

}  // namespace halvex::platform
