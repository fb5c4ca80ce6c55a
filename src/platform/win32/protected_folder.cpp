// Win32 side of the protected data folder: the known folder, creation with the
// protected descriptor, opening entries without following reparse points and
// the security read by handle. The judgement itself is in
// security_descriptor.cpp.

#include "platform/protected_folder.hpp"

#include "base/try.hpp"
#include "build_settings.hpp"
#include "platform/fault_injection.hpp"
#include "platform/path_text.hpp"
#include "platform/system.hpp"
#include "platform/win32/errors.hpp"
#include "platform/win32/security_descriptor.hpp"
#include "platform/windows_path.hpp"
#include "platform/wine_file_security.hpp"

#include <windows.h>

#include <aclapi.h>
#include <cstdio>
#include <knownfolders.h>
#include <shlobj.h>
#include <string>

namespace halvex::platform {
namespace {

HANDLE handle_of(const ProtectedEntry& entry)
{
    return reinterpret_cast<HANDLE>(entry.handle.native());
}

// Owner and DACL of an open entry, as one self-relative descriptor.
IoResult<win32::SecurityDescriptor> read_security(HANDLE handle)
{
    PSID owner = nullptr;
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR raw = nullptr;
    // GetSecurityInfo returns its error code directly, so rc is used rather than GetLastError. The
    // owner and dacl pointers lie inside the block returned in raw and are not freed separately.
    DWORD rc = GetSecurityInfo(handle, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &owner,
        nullptr, &dacl, nullptr, &raw);
    if (rc != ERROR_SUCCESS)
        return std::unexpected(with_context("Cannot inspect protected data owner/DACL", win32::numbered_error(rc)));
    win32::SecurityDescriptor descriptor(raw);
    // A null DACL would grant everyone full access, so it is refused here. The call itself
    // succeeded, so there is no system error number and 0 is passed. A missing owner is left to
    // the judgement.
    if (!descriptor || !dacl)
        return std::unexpected(with_context("Cannot inspect protected data owner/DACL", win32::numbered_error(0)));
    return descriptor;
}

// The full judgement, or the Wine stand-in where the build allows it and the
// process runs under Wine (see platform/wine_file_security.hpp).
IoResult<void> judge(PSECURITY_DESCRIPTOR descriptor,
    IoResult<void> (*full)(PSECURITY_DESCRIPTOR, const std::filesystem::path&), DataEntryRole role,
    const std::filesystem::path& path)
{
    // Both judgements are passed as callables, so neither the full check nor the Wine view is
    // computed unless file_security_verdict asks for it.
    return file_security_verdict(
        build_settings::wine_file_security_standin, running_under_wine(), [&] { return full(descriptor, path); },
        [&] { return win32::wine_security_view(descriptor); }, role, path);
}

// The pointer is valid only while the string lives. A temporary such as wide_path(path) lasts to
// the end of the full expression, so use the result inside the same call and do not store it.
const wchar_t* w(const std::u16string& text)
{
    return reinterpret_cast<const wchar_t*>(text.c_str());
}

}  // namespace

IoResult<std::filesystem::path> protected_data_base()
{
    PWSTR raw = nullptr;
    HRESULT hr = SHGetKnownFolderPath(FOLDERID_ProgramData, 0, nullptr, &raw);
    std::filesystem::path base;
    if (SUCCEEDED(hr) && raw) base = std::filesystem::path(std::wstring(raw));
    // The buffer must be freed whether or not the lookup succeeded, and CoTaskMemFree accepts
    // null. The path already holds its own copy.
    CoTaskMemFree(raw);
    // A successful call with an empty path is also reported as NotFound, with HRESULT 0x00000000
    // in the text.
    if (FAILED(hr) || base.empty()) {
        char text[64];
        std::snprintf(text, sizeof text, "Cannot locate ProgramData (HRESULT 0x%08lx)",
            static_cast<unsigned long>(static_cast<std::uint32_t>(hr)));
        return std::unexpected(IoError { IoErrorKind::NotFound, static_cast<int>(hr), text });
    }
    return base;
}

IoResult<void> create_protected_directory(const std::filesystem::path& root)
{
    auto descriptor = TRY(win32::protected_security_descriptor());
    // An injected fault takes the place of the CreateDirectoryW call and is reported with the same
    // context as a real failure, so nothing is created.
    if (auto seam = fault::check("create_protected_directory"); !seam)
        return std::unexpected(
            with_context("Cannot create protected data directory", win32::numbered_error(seam.error().os_code)));
    SECURITY_ATTRIBUTES attributes { sizeof attributes, descriptor.get(), FALSE };
    if (!CreateDirectoryW(w(wide_path(root)), &attributes)) {
        DWORD err = GetLastError();
        // An existing folder counts as success, but it keeps its own owner and DACL, and the
        // descriptor given here is not applied. Success therefore proves nothing about its
        // security; check_root_security has to judge it. The existing object may even be a file,
        // which is_folder from open_protected_entry reveals.
        if (err != ERROR_ALREADY_EXISTS)
            return std::unexpected(with_context("Cannot create protected data directory", win32::numbered_error(err)));
    }
    return {};
}

IoResult<ProtectedEntry> open_protected_entry(const std::filesystem::path& path)
{
    // Security reads only; no delete sharing, so that the entry can be neither
    // deleted nor moved while open; the reparse point itself, never its target.
    HANDLE h = CreateFileW(w(wide_path(path)), READ_CONTROL, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
        FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return std::unexpected(with_context("Cannot open protected data entry", win32::numbered_error(GetLastError())));
    // Ownership moves to the entry before the inspection below, so the error returns need no
    // CloseHandle.
    ProtectedEntry entry { ProtectedHandle(reinterpret_cast<std::intptr_t>(h)), false };
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(h, &info))
        return std::unexpected(
            with_context("Cannot inspect protected data entry", win32::numbered_error(GetLastError())));
    // The attributes come from the open handle, not from the path, so they describe the same
    // object whose security is read later. Junctions and symbolic links are refused here.
    if (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)
        return std::unexpected(security_finding(SecurityFinding::ReparsePoint, path));
    entry.is_folder = info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY;
    return entry;
}

IoResult<void> check_root_security(const ProtectedEntry& root, const std::filesystem::path& path)
{
    // Reads through the handle already open, so the path serves only the judgement and its
    // messages. The root must match the expected DACL exactly, while check_entry_security accepts
    // differing masks and inheritance.
    auto descriptor = TRY(read_security(handle_of(root)));
    return judge(descriptor.get(), win32::judge_root_security, DataEntryRole::Root, path);
}

IoResult<void> check_entry_security(const ProtectedEntry& entry, const std::filesystem::path& path)
{
    auto descriptor = TRY(read_security(handle_of(entry)));
    return judge(descriptor.get(), win32::judge_entry_security, DataEntryRole::Below, path);
}

bool file_security_standin_active()
{
    // Uses the same two inputs as judge(), so the answer matches the choice offered there.
    return wine_standin_applies(build_settings::wine_file_security_standin, running_under_wine());
}

// Lists one level only and returns full paths: for a folder holding "a" and "b" the result is
// folder\a and folder\b, in the order the file system gives them.
IoResult<std::vector<std::filesystem::path>> list_protected_directory(const std::filesystem::path& folder)
{
    WIN32_FIND_DATAW data;
    HANDLE find = FindFirstFileW(w(wide_path(folder / L"*")), &data);
    if (find == INVALID_HANDLE_VALUE) {
        DWORD err = GetLastError();
        if (err == ERROR_FILE_NOT_FOUND) return std::vector<std::filesystem::path> {};  // nothing, not even "."
        return std::unexpected(
            with_context("Cannot enumerate protected data directory " + path_display(folder), win32::error_from(err)));
    }
    std::vector<std::filesystem::path> entries;
    // FindFirstFileW has already filled data with the first entry, so each round uses the entry
    // before asking for the next.
    for (;;) {
        std::wstring_view name(data.cFileName);
        if (name != L"." && name != L"..") entries.push_back(folder / std::wstring(name));
        if (!FindNextFileW(find, &data)) {
            // Read the error before FindClose, which may overwrite it. Only ERROR_NO_MORE_FILES is
            // a normal end; after any other error the partial list is dropped, so a caller never
            // takes it for complete.
            DWORD err = GetLastError();
            FindClose(find);
            if (err == ERROR_NO_MORE_FILES) return entries;
            return std::unexpected(with_context("Cannot inspect protected data entry", win32::error_from(err)));
        }
    }
}

}  // namespace halvex::platform
