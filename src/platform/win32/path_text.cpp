// Win32: paths are UTF-16.

#include "platform/path_text.hpp"

#include "base/utf.hpp"
#include "platform/windows_path.hpp"

namespace halvex::platform {

std::filesystem::path path_from_utf8(std::string_view text)
{
    // Strict conversion comes first. Text that is not valid UTF-8 goes through utf8_lossy, whose
    // result must convert, because it is dereferenced unchecked.
    auto wide = utf8_to_utf16(text);
    std::u16string u = wide ? *wide : *utf8_to_utf16(utf8_lossy(text));
    return std::filesystem::path(std::wstring(u.begin(), u.end()));
}

std::optional<std::string> path_to_utf8(const std::filesystem::path& path)
{
    const auto& native = path.native();
    // Empty when the path holds an unpaired surrogate, which Windows file names may contain.
    return utf16_to_utf8(std::u16string(native.begin(), native.end()));
}

std::string path_display(const std::filesystem::path& path)
{
    const auto& native = path.native();
    // May differ from the real name, so use it for messages, not for reopening files.
    return utf16_to_utf8_lossy(std::u16string(native.begin(), native.end()));
}

bool is_absolute_path(std::string_view text)
{
    return is_absolute_windows_path(text);
}

std::string_view path_separators()
{
    return "\\/";
}

}  // namespace halvex::platform
