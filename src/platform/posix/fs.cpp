// POSIX implementation of the file interface.

#include "platform/fs.hpp"

#include "base/try.hpp"
#include "platform/fault_injection.hpp"
#include "platform/posix/directory_stream.hpp"
#include "platform/posix/errors.hpp"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <limits>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace halvex::platform {
namespace {

// A NUL inside a path would silently cut it short at the system call.
IoResult<const char*> c_path(const path& p)
{
    // The returned pointer belongs to p's own string, so it holds only while p is alive and
    // unchanged.
    const auto& s = p.native();
    if (s.find('\0') != std::string::npos)
        return std::unexpected(io_error(IoErrorKind::InvalidInput, "Path contains a null character"));
    return s.c_str();
}

// A symbolic link comes out as type Other with is_link set. Only lstat, or fstat on a descriptor
// of the link itself, can produce that, because stat reports the target.
FileMeta meta_from_stat(const struct stat& st)
{
    FileMeta m;
    if (S_ISREG(st.st_mode))
        m.type = FileType::File;
    else if (S_ISDIR(st.st_mode))
        m.type = FileType::Directory;
    else
        m.type = FileType::Other;
    m.is_link = S_ISLNK(st.st_mode);
    m.is_reparse_point = m.is_link;
    // True only when owner, group and others all lack the write bit: 0444 is read-only, 0644 is
    // not. It does not tell whether the calling process may write.
    m.read_only = (st.st_mode & 0222) == 0;
    m.size = static_cast<std::uint64_t>(st.st_size);
    return m;
}

// fsync, unless a test has turned flushes off.
int sync_fd(int fd)
{
    return fault::flushes_skipped() ? 0 : ::fsync(fd);
}

IoResult<void> fsync_path(const char* p, int flags)
{
    // Tested before the open, so with flushes off even a path that cannot be opened counts as
    // success.
    if (fault::flushes_skipped()) return {};
    int fd = ::open(p, flags | O_CLOEXEC);
    if (fd < 0) return std::unexpected(posix::last_error());
    int rc = ::fsync(fd);
    // close may overwrite errno, so the result of fsync is kept first.
    int saved = errno;
    ::close(fd);
    if (rc != 0) return std::unexpected(posix::error_from(saved));
    return {};
}

int fd_of(std::intptr_t h)
{
    return static_cast<int>(h);
}

int fd_of(const FileHandle& h)
{
    return fd_of(h.native());
}

}  // namespace

IoResult<FileMeta> metadata(const path& p)
{
    const char* s = TRY(c_path(p));
    struct stat st;
    if (::stat(s, &st) != 0) return std::unexpected(posix::last_error());
    return meta_from_stat(st);
}

// Differs from metadata() only for a link at the last component: this describes the link, and
// works even when its target is gone.
IoResult<FileMeta> link_metadata(const path& p)
{
    const char* s = TRY(c_path(p));
    struct stat st;
    if (::lstat(s, &st) != 0) return std::unexpected(posix::last_error());
    return meta_from_stat(st);
}

IoResult<void> create_directory(const path& p)
{
    const char* s = TRY(c_path(p));
    // Checked after the path and before the system call, so an injected failure leaves the disk
    // untouched.
    TRY(fault::check("create_directory"));
    // The process umask narrows 0777. A name that already exists is an error, even if it is a
    // directory.
    if (::mkdir(s, 0777) != 0) return std::unexpected(posix::last_error());
    return {};
}

IoResult<void> remove_entry(const path& p)
{
    const char* s = TRY(c_path(p));
    TRY(fault::check("remove_entry"));
    // unlink removes a symbolic link itself and leaves its target alone.
    if (::unlink(s) != 0) return std::unexpected(posix::last_error());
    return {};
}

IoResult<void> remove_empty_directory(const path& p)
{
    const char* s = TRY(c_path(p));
    TRY(fault::check("remove_empty_directory"));
    if (::rmdir(s) != 0) return std::unexpected(posix::last_error());
    return {};
}

IoResult<std::vector<path>> list_directory(const path& p)
{
    const char* s = TRY(c_path(p));
    DIR* dir = ::opendir(s);
    if (!dir) return std::unexpected(posix::last_error());
    return posix::read_directory_names(dir);
}

IoResult<void> replace_file(const path& from, const path& to)
{
    const char* f = TRY(c_path(from));
    const char* t = TRY(c_path(to));
    TRY(fault::check("replace_file"));
    // An existing target is replaced in one step, so other processes see either the old object or
    // the new one. The two paths must be on the same file system. An error from the flushes
    // further down does not undo the rename.
    if (::rename(f, t) != 0) return std::unexpected(posix::last_error());
    // Durability: the moved object itself, then the folder entry naming it.
    struct stat st;
    // Links are left out because opening one would flush its target instead. If lstat fails, only
    // the parent folder is flushed.
    if (::lstat(t, &st) == 0 && !S_ISLNK(st.st_mode))
        TRY(fsync_path(t, S_ISDIR(st.st_mode) ? O_RDONLY | O_DIRECTORY : O_RDONLY));
    path parent = to.parent_path();
    // A bare name such as "data.txt" has an empty parent, and opening an empty path fails; "."
    // names the same folder.
    if (parent.empty()) parent = ".";
    TRY(fsync_path(parent.c_str(), O_RDONLY | O_DIRECTORY));
    return {};
}

// Renaming a path to itself succeeds without changing anything, so the call only tests whether the
// system accepts a rename there.
IoResult<void> rename_onto_itself(const path& p)
{
    const char* s = TRY(c_path(p));
    TRY(fault::check("rename_onto_itself"));
    // POSIX has no mandatory sharing modes: this fails for reasons such as a
    // vanished path or a read-only file system, and EBUSY alone reads as in use.
    if (::rename(s, s) != 0) return std::unexpected(posix::last_error());
    return {};
}

IoResult<void> create_hard_link(const path& existing, const path& link)
{
    const char* e = TRY(c_path(existing));
    const char* l = TRY(c_path(link));
    TRY(fault::check("create_hard_link"));
    // An existing name at the new link is an error and is not replaced.
    if (::link(e, l) != 0) return std::unexpected(posix::last_error());
    return {};
}

IoResult<std::int64_t> modification_time_ns(const path& p)
{
    const char* s = TRY(c_path(p));
    struct stat st;
    if (::stat(s, &st) != 0) return std::unexpected(posix::last_error());
    // Saturated: a time beyond about ±292 years of 1970 would overflow the count.
    constexpr std::int64_t per_second = 1000000000;
    const std::int64_t seconds = st.st_mtim.tv_sec;
    // The limit divided by per_second is 9223372036. That second is saturated too, since its
    // product leaves room for only 854775807 more nanoseconds and tv_nsec can reach 999999999.
    if (seconds >= std::numeric_limits<std::int64_t>::max() / per_second)
        return std::numeric_limits<std::int64_t>::max();
    if (seconds <= std::numeric_limits<std::int64_t>::min() / per_second)
        return std::numeric_limits<std::int64_t>::min();
    // tv_nsec counts forward even before 1970: 1.5 seconds before it is stored as -2 and
    // 500000000, which gives -1500000000.
    return seconds * per_second + st.st_mtim.tv_nsec;
}

IoResult<File> File::open(const path& p, Mode mode)
{
    const char* s = TRY(c_path(p));
    int flags = O_CLOEXEC;
    switch (mode) {
    case Mode::Read:
        flags |= O_RDONLY;
        break;
    case Mode::WriteTruncate:
        // Opening with O_TRUNC already empties the file, so the check has to come first for an
        // injected failure to keep the old content.
        TRY(fault::check("open_truncate"));
        flags |= O_WRONLY | O_CREAT | O_TRUNC;
        break;
    case Mode::ReadWriteKeep:
        TRY(fault::check("open_create"));
        // Without O_TRUNC an existing file keeps its content, and the position starts at 0.
        flags |= O_RDWR | O_CREAT;
        break;
    case Mode::CreateNew:
        TRY(fault::check("open_create_new"));
        // O_EXCL makes the test for an existing name and the creation one step, so two callers
        // cannot both create the file.
        flags |= O_WRONLY | O_CREAT | O_EXCL;
        break;
    }
    // The mode matters only when the file is created, and the umask narrows it.
    int fd = ::open(s, flags, 0666);
    if (fd < 0) return std::unexpected(posix::last_error());
    File f;
    f.handle_ = FileHandle(fd);
    return f;
}

// For a link the handle is an O_PATH descriptor: metadata() works on it and reports is_link, but
// reading from it fails.
IoResult<File> File::open_no_follow(const path& p)
{
    const char* s = TRY(c_path(p));
    // O_NONBLOCK keeps the open from waiting for a writer when the path is a named pipe.
    int fd = ::open(s, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    // A link at the last component: hold the link itself, never its target.
    if (fd < 0 && errno == ELOOP) fd = ::open(s, O_PATH | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return std::unexpected(posix::last_error());
    File f;
    f.handle_ = FileHandle(fd);
    return f;
}

IoResult<void> File::write_all(std::span<const std::byte> bytes)
{
    TRY(fault::check("write"));
    const auto* data = reinterpret_cast<const char*>(bytes.data());
    std::size_t left = bytes.size();
    // One write may take only part of the data: of 10 bytes it may accept 6, and the next turn
    // sends the other 4. After an error, the bytes already accepted stay in the file. Empty input
    // makes no system call.
    while (left > 0) {
        ssize_t n = ::write(fd_of(handle_), data, left);
        if (n < 0) {
            // An interrupted call wrote nothing, so the same bytes are sent again.
            if (errno == EINTR) continue;
            return std::unexpected(posix::last_error());
        }
        data += n;
        left -= static_cast<std::size_t>(n);
    }
    return {};
}

IoResult<void> File::write_all(std::string_view bytes)
{
    return write_all(std::as_bytes(std::span(bytes.data(), bytes.size())));
}

// May return fewer bytes than the buffer holds, so callers wanting more must loop. With a
// non-empty buffer, 0 means end of file.
IoResult<std::size_t> File::read(std::span<std::byte> buffer)
{
    for (;;) {
        ssize_t n = ::read(fd_of(handle_), buffer.data(), buffer.size());
        if (n >= 0) return static_cast<std::size_t>(n);
        if (errno != EINTR) return std::unexpected(posix::last_error());
    }
}

IoResult<std::size_t> File::read_at(std::uint64_t offset, std::span<std::byte> buffer)
{
    // off_t is signed, so a larger offset would turn negative in the cast.
    if (offset > static_cast<std::uint64_t>(INT64_MAX))
        return std::unexpected(io_error(IoErrorKind::InvalidInput, "Read offset is out of range"));
    for (;;) {
        // pread leaves the file position alone, so this can be mixed with read() and seek().
        ssize_t n = ::pread(fd_of(handle_), buffer.data(), buffer.size(), static_cast<off_t>(offset));
        if (n >= 0) return static_cast<std::size_t>(n);
        if (errno != EINTR) return std::unexpected(posix::last_error());
    }
}

IoResult<void> File::seek(std::uint64_t offset)
{
    if (offset > static_cast<std::uint64_t>(INT64_MAX))
        return std::unexpected(io_error(IoErrorKind::InvalidInput, "Seek offset is out of range"));
    if (::lseek(fd_of(handle_), static_cast<off_t>(offset), SEEK_SET) < 0) return std::unexpected(posix::last_error());
    return {};
}

IoResult<std::uint64_t> File::size() const
{
    struct stat st;
    if (::fstat(fd_of(handle_), &st) != 0) return std::unexpected(posix::last_error());
    return static_cast<std::uint64_t>(st.st_size);
}

// Asks the open descriptor, not a path, so the answer stays with this file even after it is
// renamed or replaced.
IoResult<FileMeta> File::metadata() const
{
    struct stat st;
    if (::fstat(fd_of(handle_), &st) != 0) return std::unexpected(posix::last_error());
    return meta_from_stat(st);
}

IoResult<void> File::flush()
{
    TRY(fault::check("flush"));
    if (sync_fd(fd_of(handle_)) != 0) return std::unexpected(posix::last_error());
    return {};
}

// Starts writing dirty pages out without promising they reach the disk; flush() is still needed
// for that. Offset and length 0 cover the whole file.
void File::start_writeback()
{
    if (fault::flushes_skipped()) return;
#ifdef __linux__
    // Errors (a file system without the call) only mean no head start.
    (void)::sync_file_range(fd_of(handle_), 0, 0, SYNC_FILE_RANGE_WRITE);
#endif
}

// A lock held through another open of the file makes this fail at once instead of waiting. It is
// advisory: it stops only those who also take the lock.
IoResult<void> File::lock_exclusive_nowait()
{
    // flock, not fcntl: fcntl locks belong to the process, so a second
    // handle in the same process would be let through.
    if (::flock(fd_of(handle_), LOCK_EX | LOCK_NB) != 0) return std::unexpected(posix::last_error());
    return {};
}

IoResult<void> File::unlock()
{
    if (::flock(fd_of(handle_), LOCK_UN) != 0) return std::unexpected(posix::last_error());
    return {};
}

void CloseFileHandle::operator()(std::intptr_t handle) const noexcept
{
    ::close(fd_of(handle));
}

}  // namespace halvex::platform

namespace halvex::platform {

bool names_ignore_case()
{
    return false;
}

IoResult<path> canonical_path(const path& p)
{
    const char* s = TRY(c_path(p));
    // Given nullptr, realpath allocates the result, which must be freed once it is copied into
    // out. Each component has to exist, or the call fails.
    char* resolved = ::realpath(s, nullptr);
    if (!resolved) return std::unexpected(posix::last_error());
    path out(resolved);
    ::free(resolved);
    return out;
}

IoResult<void> copy_file_new(const path& from, const path& to)
{
    const char* f = TRY(c_path(from));
    const char* t = TRY(c_path(to));
    TRY(fault::check("copy_file"));
    File src = TRY(File::open(from, File::Mode::Read));
    struct stat st;
    if (::lstat(f, &st) != 0) return std::unexpected(posix::last_error());
    // lstat describes the link itself, so a symbolic link as source is refused here although the
    // open above followed it.
    if (!S_ISREG(st.st_mode)) return std::unexpected(io_error(IoErrorKind::InvalidInput, "not a regular file"));
    // Only the owner has access until the copy is complete; the source's mode is applied at the
    // end. O_EXCL means an existing destination is not overwritten.
    int out = ::open(t, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (out < 0) return std::unexpected(posix::last_error());
    // Closes the descriptor on each return below, including the early ones inside TRY. It is
    // declared after the check on out, so it holds a valid descriptor.
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer { out };
    std::vector<std::byte> buffer(1 << 16);
    for (;;) {
        std::size_t got = TRY(src.read(buffer));
        if (got == 0) break;
        // Runs once per chunk read: with full reads, a 100000-byte file passes here twice, for
        // 65536 and 34464 bytes. An empty file does not get here.
        TRY(fault::check("write"));
        const char* data = reinterpret_cast<const char*>(buffer.data());
        while (got > 0) {
            ssize_t n = ::write(out, data, got);
            if (n < 0) {
                if (errno == EINTR) continue;
                return std::unexpected(posix::last_error());
            }
            data += n;
            got -= static_cast<std::size_t>(n);
        }
    }
    TRY(fault::check("flush"));
    if (sync_fd(out) != 0) return std::unexpected(posix::last_error());
    TRY(fault::check("set_attributes"));
    // Comes after the writes because writing can clear the set-user-ID and set-group-ID bits. The
    // mask drops the file type, so 0100644 becomes 0644, and unlike the mode given to open, fchmod
    // ignores the umask.
    if (::fchmod(out, st.st_mode & 07777) != 0) return std::unexpected(posix::last_error());
    return {};
}

IoResult<void> copy_attributes(const path& from, const path& to)
{
    const char* f = TRY(c_path(from));
    const char* t = TRY(c_path(to));
    struct stat st;
    if (::lstat(f, &st) != 0) return std::unexpected(posix::last_error());
    TRY(fault::check("set_attributes"));
    // Only the permission bits are carried over; owner and times stay as they are.
    if (::chmod(t, st.st_mode & 07777) != 0) return std::unexpected(posix::last_error());
    return {};
}

}  // namespace halvex::platform
