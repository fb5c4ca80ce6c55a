/*
 * Gives the tests file system operations that differ between systems: links, junctions, read-only
 * marks, modification times and files held open, with one Windows and one POSIX body for each. The
 * link makers return false on failure and put the reason in `why` when it is not null.
 * HeldOpenFile owns its handle from constructor to destructor, with -1 meaning there is nothing to
 * close. Helper programs are looked up in the folder of the running executable.
 */
#include "support/platform_setup.hpp"

#include "platform/system.hpp"

#ifdef _WIN32
#include <windows.h>

#include <winioctl.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <cstring>
#include <vector>

namespace halvex::test {

#ifdef _WIN32

bool make_symlink(
    const std::filesystem::path& target, const std::filesystem::path& link, bool to_folder, std::string* why)
{
    // Without the unprivileged flag, creating links needs elevated rights even in developer mode.
    DWORD flags = (to_folder ? SYMBOLIC_LINK_FLAG_DIRECTORY : 0) | SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE;
    if (!CreateSymbolicLinkW(link.c_str(), target.c_str(), flags)) {
        if (why) *why = "CreateSymbolicLinkW failed with " + std::to_string(GetLastError());
        return false;
    }
    // Some systems (Wine 8) answer success and create nothing.
    WIN32_FIND_DATAW data;
    // FindFirstFileW looks at the entry itself and does not follow it, so a link with a missing
    // target still counts.
    HANDLE h = FindFirstFileW(link.c_str(), &data);
    if (h == INVALID_HANDLE_VALUE) {
        if (why) *why = "this system reports symbolic links as created but makes none";
        return false;
    }
    FindClose(h);
    return true;
}

namespace {
// The reparse data of a mount point, as winioctl documents it.
struct MountPointReparseBuffer {
    DWORD ReparseTag;
    WORD ReparseDataLength;
    WORD Reserved;
    WORD SubstituteNameOffset;
    WORD SubstituteNameLength;
    WORD PrintNameOffset;
    WORD PrintNameLength;
    WCHAR PathBuffer[1];
};
}  // namespace

// An ordinary empty folder becomes the junction once reparse data is set on it. The later failure
// paths remove the folder, so that no plain folder is left at `link`.
bool make_junction(const std::filesystem::path& target, const std::filesystem::path& link, std::string* why)
{
    if (!CreateDirectoryW(link.c_str(), nullptr)) {
        if (why) *why = "CreateDirectoryW failed";
        return false;
    }
    // BACKUP_SEMANTICS is needed to open a folder at all, OPEN_REPARSE_POINT to reach the folder
    // itself and not a target.
    HANDLE h = CreateFileW(link.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
        FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        if (why) *why = "cannot open the junction folder";
        RemoveDirectoryW(link.c_str());
        return false;
    }
    std::wstring substitute = L"\\??\\" + std::filesystem::absolute(target).wstring();
    std::wstring print = std::filesystem::absolute(target).wstring();
    WORD sub_bytes = static_cast<WORD>(substitute.size() * sizeof(wchar_t));
    WORD print_bytes = static_cast<WORD>(print.size() * sizeof(wchar_t));
    // The 4 covers two terminators of 2 bytes. For the target C:\t the names take 16 and 8 bytes,
    // so the buffer is 16 + 16 + 8 + 4 = 44 bytes.
    std::vector<unsigned char> buffer(offsetof(MountPointReparseBuffer, PathBuffer) + sub_bytes + print_bytes + 4);
    auto* rb = reinterpret_cast<MountPointReparseBuffer*>(buffer.data());
    rb->ReparseTag = IO_REPARSE_TAG_MOUNT_POINT;
    // The first three fields, 8 bytes, do not count: a buffer of 44 gives 36.
    rb->ReparseDataLength = static_cast<WORD>(buffer.size() - 8);
    rb->SubstituteNameOffset = 0;
    rb->SubstituteNameLength = sub_bytes;
    rb->PrintNameOffset = sub_bytes + 2;
    rb->PrintNameLength = print_bytes;
    std::memcpy(rb->PathBuffer, substitute.c_str(), sub_bytes + 2);
    std::memcpy(reinterpret_cast<unsigned char*>(rb->PathBuffer) + sub_bytes + 2, print.c_str(), print_bytes + 2);
    DWORD returned = 0;
    BOOL ok = DeviceIoControl(
        h, FSCTL_SET_REPARSE_POINT, buffer.data(), static_cast<DWORD>(buffer.size()), nullptr, 0, &returned, nullptr);
    // Read before CloseHandle(), which may overwrite it.
    DWORD err = GetLastError();
    CloseHandle(h);
    if (!ok) {
        if (why) *why = "FSCTL_SET_REPARSE_POINT failed with " + std::to_string(err);
        RemoveDirectoryW(link.c_str());
        return false;
    }
    return true;
}

void set_read_only(const std::filesystem::path& p, bool read_only)
{
    DWORD attrs = GetFileAttributesW(p.c_str());
    if (read_only)
        attrs |= FILE_ATTRIBUTE_READONLY;
    else
        attrs &= ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY);
    SetFileAttributesW(p.c_str(), attrs);
}

bool set_modification_time(const std::filesystem::path& p, std::int64_t unix_seconds)
{
    HANDLE h = CreateFileW(p.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
        nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    // 100 ns ticks since 1601.
    auto ticks = static_cast<std::uint64_t>(unix_seconds + 11644473600LL) * 10000000ULL;
    // Unix time 0 gives 116444736000000000 ticks, split here into the low and high 32 bits.
    FILETIME ft { static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32) };
    BOOL ok = SetFileTime(h, nullptr, nullptr, &ft);
    CloseHandle(h);
    return ok;
}

HeldOpenFile::HeldOpenFile(const std::filesystem::path& p)
{
    // FILE_SHARE_DELETE is left out: while the handle is open, others cannot delete or rename the
    // file.
    HANDLE h = CreateFileW(p.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
        FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h != INVALID_HANDLE_VALUE) handle_ = reinterpret_cast<std::intptr_t>(h);
}

HeldOpenFile::~HeldOpenFile()
{
    if (handle_ != -1) CloseHandle(reinterpret_cast<HANDLE>(handle_));
}

std::filesystem::path executable_dir()
{
    std::wstring buffer(32768, L'\0');
    DWORD n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    // n leaves out the terminator; the cut drops the unused zeros, which would otherwise be part
    // of the path.
    buffer.resize(n);
    return std::filesystem::path(buffer).parent_path();
}

std::filesystem::path helper_program(const std::string& name)
{
    return executable_dir() / (name + ".exe");
}

#else

bool make_symlink(const std::filesystem::path& target, const std::filesystem::path& link, bool, std::string* why)
{
    if (::symlink(target.c_str(), link.c_str()) == 0) return true;
    if (why) *why = std::strerror(errno);
    return false;
}

bool make_junction(const std::filesystem::path&, const std::filesystem::path&, std::string* why)
{
    if (why) *why = "junctions exist only on Windows";
    return false;
}

void set_read_only(const std::filesystem::path& p, bool read_only)
{
    struct stat st;
    if (::stat(p.c_str(), &st) != 0) return;
    // Turns 0644 into 0444. On the way back only the owner gains write access: 0664 becomes 0444,
    // then 0644.
    mode_t mode = read_only ? (st.st_mode & ~0222) : (st.st_mode | 0200);
    ::chmod(p.c_str(), mode);
}

bool set_modification_time(const std::filesystem::path& p, std::int64_t unix_seconds)
{
    struct timespec times[2] = { { 0, UTIME_OMIT }, { static_cast<time_t>(unix_seconds), 0 } };
    return ::utimensat(AT_FDCWD, p.c_str(), times, 0) == 0;
}

HeldOpenFile::HeldOpenFile(const std::filesystem::path& p)
{
    // Unlike the Windows handle, an open descriptor does not stop others from unlinking or
    // renaming the file.
    int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) handle_ = fd;
}

HeldOpenFile::~HeldOpenFile()
{
    if (handle_ != -1) ::close(static_cast<int>(handle_));
}

std::filesystem::path executable_dir()
{
    // This link names the running binary, whatever the working folder or argv[0].
    return std::filesystem::read_symlink("/proc/self/exe").parent_path();
}

std::filesystem::path helper_program(const std::string& name)
{
    return executable_dir() / name;
}

#endif

bool running_under_wine()
{
    return platform::running_under_wine();
}

}  // namespace halvex::test
