// Win32 implementation of the file interface.

#include "platform/fs.hpp"

#include "base/try.hpp"
#include "platform/fault_injection.hpp"
#include "platform/win32/errors.hpp"
#include "platform/win32/paths.hpp"

#include <windows.h>

#include <cstring>
#include <limits>
#include <vector>

namespace halvex::platform {
namespace {

constexpr DWORD share_all = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// A NUL inside a path would silently cut it short at the system call.
IoResult<const wchar_t*> w_path(const path& p)
{
    // The pointer returned below points into `p`, so it is valid only as long as that path lives
    // and stays unchanged.
    const auto& s = p.native();
    if (s.find(L'\0') != std::wstring::npos)
        return std::unexpected(io_error(IoErrorKind::InvalidInput, "Path contains a null character"));
    return s.c_str();
}

// `report_link` is false when the handle followed the links, as the facts are then the target's. A
// name surrogate is a tag that stands for another place, such as a symbolic link or junction;
// other reparse points set only `is_reparse_point`. Folders report size 0.
FileMeta meta_from_attributes(DWORD attrs, std::uint64_t size, bool report_link, DWORD reparse_tag = 0)
{
    FileMeta m;
    m.type = (attrs & FILE_ATTRIBUTE_DIRECTORY) ? FileType::Directory : FileType::File;
    m.is_reparse_point = report_link && (attrs & FILE_ATTRIBUTE_REPARSE_POINT);
    m.is_link = m.is_reparse_point && IsReparseTagNameSurrogate(reparse_tag);
    m.read_only = attrs & FILE_ATTRIBUTE_READONLY;
    m.size = m.type == FileType::File ? size : 0;
    return m;
}

HANDLE h_of(std::intptr_t h)
{
    return reinterpret_cast<HANDLE>(h);
}

HANDLE h_of(const FileHandle& h)
{
    return h_of(h.native());
}

// Windows refuses to delete or open for writing a read-only file, so callers clear the flag first.
// Read-only plus archive (0x21) becomes 0x20; read-only alone leaves 0, for which NORMAL is the
// value that means no attributes.
IoResult<void> clear_read_only(const wchar_t* p, DWORD attrs)
{
    if (!(attrs & FILE_ATTRIBUTE_READONLY)) return {};
    DWORD rest = attrs & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY);
    if (!SetFileAttributesW(p, rest ? rest : FILE_ATTRIBUTE_NORMAL)) return std::unexpected(win32::last_error());
    return {};
}

}  // namespace

IoResult<FileMeta> metadata(const path& p)
{
    const wchar_t* s = TRY(w_path(p));
    HANDLE h = CreateFileW(s, 0, share_all, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return std::unexpected(win32::last_error());
    BY_HANDLE_FILE_INFORMATION info;
    BOOL ok = GetFileInformationByHandle(h, &info);
    DWORD err = GetLastError();
    CloseHandle(h);
    if (!ok) return std::unexpected(win32::error_from(err));
    std::uint64_t size = (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    return meta_from_attributes(info.dwFileAttributes, size, false);
}

IoResult<FileMeta> link_metadata(const path& p)
{
    const wchar_t* s = TRY(w_path(p));
    // Opening the entry itself (not what a link points to) also sees a
    // dangling link, which GetFileAttributesExW does not under every system.
    HANDLE h = CreateFileW(
        s, 0, share_all, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
        BY_HANDLE_FILE_INFORMATION info;
        BOOL ok = GetFileInformationByHandle(h, &info);
        DWORD err = GetLastError();
        FILE_ATTRIBUTE_TAG_INFO tag {};
        if (ok && (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
            GetFileInformationByHandleEx(h, FileAttributeTagInfo, &tag, sizeof tag);
        CloseHandle(h);
        if (!ok) return std::unexpected(win32::error_from(err));
        std::uint64_t size = (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
        return meta_from_attributes(info.dwFileAttributes, size, true, tag.ReparseTag);
    }
    DWORD open_error = GetLastError();
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExW(s, GetFileExInfoStandard, &data)) return std::unexpected(win32::error_from(open_error));
    std::uint64_t size = (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    // Without a handle the tag is unknown: take a reparse point for a link.
    return meta_from_attributes(data.dwFileAttributes, size, true, IO_REPARSE_TAG_SYMLINK);
}

IoResult<void> create_directory(const path& p)
{
    const wchar_t* s = TRY(w_path(p));
    // The checks named after an operation come before the system call, so an error from one leaves
    // the disk as it was.
    TRY(fault::check("create_directory"));
    if (!CreateDirectoryW(s, nullptr)) return std::unexpected(win32::last_error());
    return {};
}

IoResult<void> remove_entry(const path& p)
{
    const wchar_t* s = TRY(w_path(p));
    TRY(fault::check("remove_entry"));
    // These are the attributes of the entry itself, not of a link's target, and they pick the
    // right delete call below.
    DWORD attrs = GetFileAttributesW(s);
    if (attrs == INVALID_FILE_ATTRIBUTES) return std::unexpected(win32::last_error());
    TRY(clear_read_only(s, attrs));
    // A folder link (junction or directory symbolic link) is removed as a
    // folder entry; its target is untouched.
    BOOL ok = (attrs & FILE_ATTRIBUTE_DIRECTORY) ? RemoveDirectoryW(s) : DeleteFileW(s);
    if (!ok) return std::unexpected(win32::last_error());
    return {};
}

IoResult<void> remove_empty_directory(const path& p)
{
    const wchar_t* s = TRY(w_path(p));
    TRY(fault::check("remove_empty_directory"));
    DWORD attrs = GetFileAttributesW(s);
    // Missing attributes are not an error yet: RemoveDirectoryW then fails and gives the reason.
    // Unlike remove_entry, this fails on a plain file, and a folder with content is refused.
    if (attrs != INVALID_FILE_ATTRIBUTES) TRY(clear_read_only(s, attrs));
    if (!RemoveDirectoryW(s)) return std::unexpected(win32::last_error());
    return {};
}

IoResult<std::vector<path>> list_directory(const path& p)
{
    // Called only for its check; the search needs its own string with the wildcard.
    TRY(w_path(p));
    std::wstring pattern = p.native();
    // "C:\data" becomes "C:\data\*" and "C:\" becomes "C:\*". An empty path becomes "*", the
    // current folder.
    if (!pattern.empty() && pattern.back() != L'\\' && pattern.back() != L'/') pattern += L'\\';
    pattern += L'*';
    WIN32_FIND_DATAW data;
    HANDLE h = FindFirstFileExW(
        pattern.c_str(), FindExInfoBasic, &data, FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH);
    if (h == INVALID_HANDLE_VALUE) {
        DWORD err = GetLastError();
        if (err == ERROR_FILE_NOT_FOUND) return std::vector<path> {};  // an empty root
        return std::unexpected(win32::error_from(err));
    }
    std::vector<path> names;
    for (;;) {
        std::wstring_view name(data.cFileName);
        // The results are bare names, not joined to `p`, in the order the file system gives them.
        if (name != L"." && name != L"..") names.emplace_back(std::wstring(name));
        if (!FindNextFileW(h, &data)) {
            DWORD err = GetLastError();
            FindClose(h);
            // FindNextFileW returns false both at the end and on failure. A failure drops the
            // names gathered so far, so a partial list never passes for a whole one.
            if (err != ERROR_NO_MORE_FILES) return std::unexpected(win32::error_from(err));
            return names;
        }
    }
}

IoResult<void> replace_file(const path& from, const path& to)
{
    std::wstring f = TRY(verbatim_wide_path(from));
    std::wstring t = TRY(verbatim_wide_path(to));
    TRY(fault::check("replace_file"));
    // Write-through returns only once the move has reached the disk. Without the flag that allows
    // copying, a move to another volume fails and is not done as a copy.
    DWORD flags = MOVEFILE_REPLACE_EXISTING | (fault::flushes_skipped() ? 0 : MOVEFILE_WRITE_THROUGH);
    if (!MoveFileExW(f.c_str(), t.c_str(), flags)) return std::unexpected(win32::last_error());
    return {};
}

IoResult<void> rename_onto_itself(const path& p)
{
    const wchar_t* s = TRY(w_path(p));
    TRY(fault::check("rename_onto_itself"));
    // Sharing and lock violations are another program's hold on the path.
    auto failure = [](DWORD err) {
        IoError error = win32::error_from(err);
        if (err == ERROR_SHARING_VIOLATION || err == ERROR_LOCK_VIOLATION) error.kind = IoErrorKind::InUse;
        return error;
    };
    if (MoveFileExW(s, s, MOVEFILE_REPLACE_EXISTING)) return {};
    DWORD err = GetLastError();
    if (err != ERROR_ACCESS_DENIED) return std::unexpected(failure(err));

    // Some objects (folders, read-only files) refuse the plain call: move
    // by handle instead, opened for delete access without following links.
    std::wstring full = TRY(verbatim_wide_path(p));
    HANDLE h = CreateFileW(s, DELETE, share_all, nullptr, OPEN_EXISTING,
        FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    // Refused here, delete access itself is denied: not a hold of another program.
    if (h == INVALID_HANDLE_VALUE) return std::unexpected(failure(GetLastError()));
    std::size_t name_bytes = (full.size() - 1) * sizeof(wchar_t);  // without the NUL
    std::vector<unsigned char> buffer(sizeof(FILE_RENAME_INFO) + name_bytes);
    auto* info = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
    info->ReplaceIfExists = TRUE;
    info->RootDirectory = nullptr;
    info->FileNameLength = static_cast<DWORD>(name_bytes);
    std::memcpy(info->FileName, full.data(), name_bytes);
    BOOL ok = SetFileInformationByHandle(h, FileRenameInfo, info, static_cast<DWORD>(buffer.size()));
    err = GetLastError();
    CloseHandle(h);
    if (!ok) {
        // With delete access granted, a folder refuses the move while a file
        // inside it is open.
        IoError error = failure(err);
        DWORD attributes = GetFileAttributesW(s);
        if (err == ERROR_ACCESS_DENIED && attributes != INVALID_FILE_ATTRIBUTES
            && (attributes & FILE_ATTRIBUTE_DIRECTORY))
            error.kind = IoErrorKind::InUse;
        return std::unexpected(error);
    }
    return {};
}

IoResult<void> create_hard_link(const path& existing, const path& link)
{
    std::wstring e = TRY(verbatim_wide_path(existing));
    std::wstring l = TRY(verbatim_wide_path(link));
    TRY(fault::check("create_hard_link"));
    // The system call takes the new name first, the reverse of this function's order.
    if (!CreateHardLinkW(l.c_str(), e.c_str(), nullptr)) return std::unexpected(win32::last_error());
    return {};
}

IoResult<std::int64_t> modification_time_ns(const path& p)
{
    const wchar_t* s = TRY(w_path(p));
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExW(s, GetFileExInfoStandard, &data)) return std::unexpected(win32::last_error());
    std::int64_t ticks = static_cast<std::int64_t>(
        (static_cast<std::uint64_t>(data.ftLastWriteTime.dwHighDateTime) << 32) | data.ftLastWriteTime.dwLowDateTime);
    constexpr std::int64_t epoch_ticks = 116444736000000000LL;  // 1601 -> 1970 in 100 ns
    // Saturated: a time beyond about ±292 years of 1970 would overflow the count.
    constexpr std::int64_t tick_limit = std::numeric_limits<std::int64_t>::max() / 100;
    if (ticks < 0) return std::numeric_limits<std::int64_t>::min();  // no valid FILETIME
    const std::int64_t since = ticks - epoch_ticks;
    if (since >= tick_limit) return std::numeric_limits<std::int64_t>::max();
    if (since <= -tick_limit) return std::numeric_limits<std::int64_t>::min();
    return since * 100;
}

IoResult<File> File::open(const path& p, Mode mode)
{
    const wchar_t* s = TRY(w_path(p));
    DWORD access = 0, disposition = 0;
    switch (mode) {
    case Mode::Read:
        access = GENERIC_READ;
        disposition = OPEN_EXISTING;
        break;
    case Mode::WriteTruncate:
        TRY(fault::check("open_truncate"));
        access = GENERIC_WRITE;
        disposition = CREATE_ALWAYS;
        break;
    case Mode::ReadWriteKeep:
        TRY(fault::check("open_create"));
        access = GENERIC_READ | GENERIC_WRITE;
        disposition = OPEN_ALWAYS;
        break;
    case Mode::CreateNew:
        TRY(fault::check("open_create_new"));
        access = GENERIC_WRITE;
        disposition = CREATE_NEW;
        break;
    }
    HANDLE h = CreateFileW(s, access, share_all, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return std::unexpected(win32::last_error());
    File f;
    f.handle_ = FileHandle(reinterpret_cast<std::intptr_t>(h));
    return f;
}

IoResult<File> File::open_no_follow(const path& p)
{
    const wchar_t* s = TRY(w_path(p));
    // Backup semantics open a folder too; the reparse flag opens a link itself.
    constexpr DWORD flags = FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_SEQUENTIAL_SCAN;
    HANDLE h = CreateFileW(
        s, GENERIC_READ, share_all, nullptr, OPEN_EXISTING, flags | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE) return std::unexpected(win32::last_error());
    File f;
    f.handle_ = FileHandle(reinterpret_cast<std::intptr_t>(h));
    auto meta = f.metadata();
    if (!meta) return std::unexpected(meta.error());
    if (meta->is_reparse_point && !meta->is_link) {
        // Any other reparse point (a placeholder, a deduplicated file) is an
        // ordinary file whose content only the system's filter gives.
        f.close();
        h = CreateFileW(s, GENERIC_READ, share_all, nullptr, OPEN_EXISTING, flags, nullptr);
        if (h == INVALID_HANDLE_VALUE) return std::unexpected(win32::last_error());
        f.handle_ = FileHandle(reinterpret_cast<std::intptr_t>(h));
    }
    return f;
}

IoResult<void> File::write_all(std::span<const std::byte> bytes)
{
    TRY(fault::check("write"));
    const std::byte* data = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        // WriteFile takes a 32-bit count, so large data goes in pieces of at most 1 GiB: 2.5 GiB
        // takes at least three calls.
        DWORD chunk = left > (1u << 30) ? (1u << 30) : static_cast<DWORD>(left);
        DWORD written = 0;
        if (!WriteFile(h_of(handle_), data, chunk, &written, nullptr)) return std::unexpected(win32::last_error());
        // Advances by what was really written, so a short write carries on from there. After an
        // error, earlier pieces stay in the file.
        data += written;
        left -= written;
    }
    return {};
}

IoResult<void> File::write_all(std::string_view bytes)
{
    return write_all(std::as_bytes(std::span(bytes.data(), bytes.size())));
}

IoResult<std::size_t> File::read(std::span<std::byte> buffer)
{
    // May return less than the buffer holds, at most 1 GiB per call; 0 for a non-empty buffer
    // means the end of the file. Callers that need it full must loop.
    DWORD chunk = buffer.size() > (1u << 30) ? (1u << 30) : static_cast<DWORD>(buffer.size());
    DWORD got = 0;
    if (!ReadFile(h_of(handle_), buffer.data(), chunk, &got, nullptr)) return std::unexpected(win32::last_error());
    return got;
}

IoResult<std::size_t> File::read_at(std::uint64_t offset, std::span<std::byte> buffer)
{
    if (offset > static_cast<std::uint64_t>(INT64_MAX))
        return std::unexpected(io_error(IoErrorKind::InvalidInput, "Read offset is out of range"));
    DWORD chunk = buffer.size() > (1u << 30) ? (1u << 30) : static_cast<DWORD>(buffer.size());
    OVERLAPPED at {};
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    DWORD got = 0;
    // A synchronous handle reads at the given offset; past the end it fails
    // with ERROR_HANDLE_EOF instead of reading nothing.
    if (!ReadFile(h_of(handle_), buffer.data(), chunk, &got, &at)) {
        if (GetLastError() == ERROR_HANDLE_EOF) return 0;
        return std::unexpected(win32::last_error());
    }
    return got;
}

IoResult<void> File::seek(std::uint64_t offset)
{
    // The system's offset is signed, so a larger value would turn negative.
    if (offset > static_cast<std::uint64_t>(INT64_MAX))
        return std::unexpected(io_error(IoErrorKind::InvalidInput, "Seek offset is out of range"));
    LARGE_INTEGER to;
    to.QuadPart = static_cast<LONGLONG>(offset);
    // Going past the end is allowed and does not grow the file until something is written there.
    if (!SetFilePointerEx(h_of(handle_), to, nullptr, FILE_BEGIN)) return std::unexpected(win32::last_error());
    return {};
}

IoResult<std::uint64_t> File::size() const
{
    LARGE_INTEGER length;
    if (!GetFileSizeEx(h_of(handle_), &length)) return std::unexpected(win32::last_error());
    return static_cast<std::uint64_t>(length.QuadPart);
}

IoResult<FileMeta> File::metadata() const
{
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(h_of(handle_), &info)) return std::unexpected(win32::last_error());
    FILE_ATTRIBUTE_TAG_INFO tag {};
    // A failed tag query is an error here, since open_no_follow relies on the tag to tell links
    // from other reparse points.
    if ((info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)
        && !GetFileInformationByHandleEx(h_of(handle_), FileAttributeTagInfo, &tag, sizeof tag))
        return std::unexpected(win32::last_error());
    std::uint64_t size = (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    return meta_from_attributes(info.dwFileAttributes, size, true, tag.ReparseTag);
}

IoResult<void> File::flush()
{
    // Comes before the skip, so a simulated flush failure still shows when real flushes are turned
    // off.
    TRY(fault::check("flush"));
    if (fault::flushes_skipped()) return {};
    // The handle must have been opened for writing.
    if (!FlushFileBuffers(h_of(handle_))) return std::unexpected(win32::last_error());
    return {};
}

void File::start_writeback()
{
    // Windows has no call that starts the write-back of one file without
    // waiting for it: FlushFileBuffers on the flush threads does it all.
}

IoResult<void> File::lock_exclusive_nowait()
{
    OVERLAPPED ov {};
    // Offset 0 with the largest length covers the whole file and whatever is appended later. If
    // another handle holds a lock, the call returns at once and error_from reports WouldBlock.
    if (!LockFileEx(h_of(handle_), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD, MAXDWORD, &ov))
        return std::unexpected(win32::last_error());
    return {};
}

IoResult<void> File::unlock()
{
    // Must name exactly the range that was locked; part of a locked range cannot be released.
    if (!UnlockFile(h_of(handle_), 0, 0, MAXDWORD, MAXDWORD)) return std::unexpected(win32::last_error());
    return {};
}

void CloseFileHandle::operator()(std::intptr_t handle) const noexcept
{
    CloseHandle(h_of(handle));
}

}  // namespace halvex::platform

namespace halvex::platform {
namespace {

// Attributes a copy may take over; the folder bit and the like are the
// system's own.
constexpr DWORD copied_attributes = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM
    | FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

IoResult<void> set_attributes_like(const wchar_t* from, const wchar_t* to)
{
    DWORD attrs = GetFileAttributesW(from);
    if (attrs == INVALID_FILE_ATTRIBUTES) return std::unexpected(win32::last_error());
    attrs &= copied_attributes;
    TRY(fault::check("set_attributes"));
    if (!SetFileAttributesW(to, attrs ? attrs : FILE_ATTRIBUTE_NORMAL)) return std::unexpected(win32::last_error());
    return {};
}

}  // namespace

bool names_ignore_case()
{
    return true;
}

IoResult<path> canonical_path(const path& p)
{
    const wchar_t* s = TRY(w_path(p));
    HANDLE h = CreateFileW(s, 0, share_all, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return std::unexpected(win32::last_error());
    std::wstring buffer(512, L'\0');
    for (;;) {
        DWORD n = GetFinalPathNameByHandleW(
            h, buffer.data(), static_cast<DWORD>(buffer.size()), FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
        if (n == 0) {
            DWORD err = GetLastError();
            CloseHandle(h);
            return std::unexpected(win32::error_from(err));
        }
        if (n < buffer.size()) {
            buffer.resize(n);
            break;
        }
        buffer.resize(n + 1);
    }
    CloseHandle(h);
    return path(buffer);
}

IoResult<void> copy_file_new(const path& from, const path& to)
{
    const wchar_t* f = TRY(w_path(from));
    const wchar_t* t = TRY(w_path(to));
    TRY(fault::check("copy_file"));
    if (!CopyFileExW(f, t, nullptr, nullptr, nullptr, COPY_FILE_FAIL_IF_EXISTS | COPY_FILE_COPY_SYMLINK))
        return std::unexpected(win32::last_error());
    // The copy takes the source's attributes already; a read-only copy is
    // flushed before and marked again after, so the flush handle can write.
    DWORD attrs = GetFileAttributesW(t);
    if (attrs != INVALID_FILE_ATTRIBUTES) TRY(clear_read_only(t, attrs));
    TRY(fault::check("flush"));
    if (!fault::flushes_skipped()) {
        HANDLE h = CreateFileW(t, GENERIC_WRITE, share_all, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h == INVALID_HANDLE_VALUE) return std::unexpected(win32::last_error());
        BOOL ok = FlushFileBuffers(h);
        DWORD err = GetLastError();
        CloseHandle(h);
        if (!ok) return std::unexpected(win32::error_from(err));
    }
    return set_attributes_like(f, t);
}

IoResult<void> copy_attributes(const path& from, const path& to)
{
    const wchar_t* f = TRY(w_path(from));
    const wchar_t* t = TRY(w_path(to));
    return set_attributes_like(f, t);
}

}  // namespace halvex::platform
