/*
 * Tests and rewrites paths as text, without asking the file system. Two functions decide whether a
 * path is absolute; the other two prepare UTF-16 text for system calls, one adding the verbatim
 * prefix and the other the closing NUL.
 */
#include "platform/windows_path.hpp"

#include "base/utf.hpp"

#include <algorithm>

namespace halvex {
namespace {

bool is_sep(char c)
{
    return c == '\\' || c == '/';
}

bool is_drive_letter(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

}  // namespace

bool is_absolute_windows_path(std::string_view t)
{
    if (t.size() >= 4 && t[0] == '\\' && t[1] == '\\' && (t[2] == '?' || t[2] == '.') && t[3] == '\\') return true;
    // The separator is required: "C:foo" is relative to the current folder of drive C.
    if (t.size() >= 3 && is_drive_letter(t[0]) && t[1] == ':' && is_sep(t[2])) return true;
    if (t.size() >= 2 && is_sep(t[0]) && is_sep(t[1])) {
        // UNC: a server name, a separator and a share name.
        std::size_t i = 2;
        std::size_t server_start = i;
        while (i < t.size() && !is_sep(t[i]))
            ++i;
        // Refuses an empty server name and a path that stops after the server, such as "\\srv".
        if (i == server_start || i == t.size()) return false;
        ++i;
        std::size_t share_start = i;
        while (i < t.size() && !is_sep(t[i]))
            ++i;
        // The share needs at least one character, so "\\srv\" is refused and "\\srv\a" accepted.
        return i > share_start;
    }
    return false;
}

bool is_absolute_posix_path(std::string_view text)
{
    return !text.empty() && text[0] == '/';
}

std::u16string verbatim_from_full_path(std::u16string_view full)
{
    std::u16string p(full);
    // Comes first so that the prefix tests below need to know one separator. Verbatim paths get no
    // such conversion from Windows.
    std::replace(p.begin(), p.end(), u'/', u'\\');
    if (p.starts_with(u"\\\\?\\")) return p;
    // A device path ("\\.\") names the same namespace as a verbatim one; it is
    // not a UNC path with the server ".".
    if (p.starts_with(u"\\\\.\\")) return u"\\\\?\\" + p.substr(4);
    // Tested after the two longer prefixes, which also begin with two backslashes. "\\srv\share"
    // becomes "\\?\UNC\srv\share".
    if (p.starts_with(u"\\\\")) return u"\\\\?\\UNC\\" + p.substr(2);
    return u"\\\\?\\" + p;
}

std::u16string wide_path(const std::filesystem::path& path)
{
    std::u16string out;
    const auto& native = path.native();
#ifdef _WIN32
    out.assign(native.begin(), native.end());
#else
    auto converted = utf8_to_utf16(native);
    // A POSIX name may hold bytes that are not UTF-8; it is then converted from its lossy form
    // instead of failing.
    out = converted ? *converted : *utf8_to_utf16(utf8_lossy(native));
#endif
    // The NUL is part of the string, so size() is one more than the path's length.
    out.push_back(u'\0');
    return out;
}

}  // namespace halvex
