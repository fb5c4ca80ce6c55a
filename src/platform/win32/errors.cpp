#include "platform/win32/errors.hpp"

#include "base/utf.hpp"

namespace halvex::platform::win32 {

IoError error_from(DWORD code)
{
    IoErrorKind kind = IoErrorKind::Other;
    switch (code) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
        kind = IoErrorKind::NotFound;
        break;
    case ERROR_ALREADY_EXISTS:
    case ERROR_FILE_EXISTS:
        kind = IoErrorKind::AlreadyExists;
        break;
    case ERROR_ACCESS_DENIED:
        kind = IoErrorKind::PermissionDenied;
        break;
    case ERROR_INVALID_NAME:
    case ERROR_INVALID_PARAMETER:
    case ERROR_FILENAME_EXCED_RANGE:
        kind = IoErrorKind::InvalidInput;
        break;
    case ERROR_SHARING_VIOLATION:
        kind = IoErrorKind::InUse;
        break;
    case ERROR_LOCK_VIOLATION:
        kind = IoErrorKind::WouldBlock;
        break;
    case ERROR_DIR_NOT_EMPTY:
        kind = IoErrorKind::NotEmpty;
        break;
    case ERROR_BROKEN_PIPE:
        kind = IoErrorKind::BrokenPipe;
        break;
    default:
        break;
    }
    wchar_t* buffer = nullptr;
    // With ALLOCATE_BUFFER the system stores its own buffer's address through the pointer
    // argument, hence the cast and the LocalFree. IGNORE_INSERTS is needed because there are no
    // arguments for placeholders such as %1.
    DWORD n
        = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
            nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::string text;
    if (n && buffer) {
        std::wstring_view w(buffer, n);
        // System messages end in a full stop and a line break, which would split the sentence
        // before "(os error 2)".
        while (!w.empty() && (w.back() == L'\r' || w.back() == L'\n' || w.back() == L' ' || w.back() == L'.'))
            w.remove_suffix(1);
        text = from_wide(w);
    }
    if (buffer) LocalFree(buffer);
    if (text.empty()) text = "Windows error";
    return IoError { kind, static_cast<int>(code), text + " (os error " + std::to_string(code) + ")" };
}

IoError last_error()
{
    // Call this directly after the failed call: any cleanup in between may change the thread's
    // code.
    return error_from(GetLastError());
}

IoError numbered_error(DWORD code)
{
    IoError error = error_from(code);
    error.message = "Windows error " + std::to_string(code);
    return error;
}

std::wstring to_wide(std::string_view text)
{
    auto u = utf8_to_utf16(text);
    // Invalid UTF-8 is repaired and converted again, so this never fails but may alter the text.
    if (!u) u = utf8_to_utf16(utf8_lossy(text));
    return std::wstring(u->begin(), u->end());
}

std::string from_wide(std::wstring_view text)
{
    // wchar_t is 16 bits wide on Windows, so the units can be read as UTF-16 in place.
    return utf16_to_utf8_lossy(std::u16string_view(reinterpret_cast<const char16_t*>(text.data()), text.size()));
}

}  // namespace halvex::platform::win32
