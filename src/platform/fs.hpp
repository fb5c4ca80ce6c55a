#pragma once
// Files and folders, the narrow interface the core needs. One implementation
// per platform (win32/, posix/). Every call that changes the disk passes the
// fault-injection seam first (fault_injection.hpp).

#include "base/io_error.hpp"
#include "platform/owned_handle.hpp"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace halvex::platform {

using std::filesystem::path;

enum class FileType { File, Directory, Other };

struct FileMeta {
    FileType type = FileType::Other;
    // Only from link_metadata: the entry is a symbolic link or junction (on
    // Windows a name-surrogate reparse point). `type` then tells whether it is
    // a folder link (Windows) or is Other (POSIX, where a link has no type).
    bool is_link = false;
    // Only from link_metadata: any reparse point, links included (Windows).
    bool is_reparse_point = false;
    bool read_only = false;
    std::uint64_t size = 0;
};

IoResult<FileMeta> metadata(const path& p);  // follows links
IoResult<FileMeta> link_metadata(const path& p);  // never follows links

// Creates one folder; its parent must exist. AlreadyExists when the name is taken.
IoResult<void> create_directory(const path& p);
// Deletes a file or a link of any kind as one entry (never its target),
// read-only ones included.
IoResult<void> remove_entry(const path& p);
// Removes an empty folder.
IoResult<void> remove_empty_directory(const path& p);
// Names of the entries of a folder, without "." and "..", in system order.
IoResult<std::vector<path>> list_directory(const path& p);

// Moves a file or folder over `to` (replacing a file there) and makes the
// move durable before returning. Same volume only.
IoResult<void> replace_file(const path& from, const path& to);
// Renames a present path onto itself. The failure has the kind InUse exactly
// when the system reports the path (or a file inside it) held open by another
// program in a way that forbids moving it; any other failure (read-only,
// access denied, gone) keeps its own kind.
IoResult<void> rename_onto_itself(const path& p);

// A second name for an existing file. Never replaces: AlreadyExists when
// `link` is taken.
IoResult<void> create_hard_link(const path& existing, const path& link);
// When the file's content was last written, in Unix nanoseconds.
IoResult<std::int64_t> modification_time_ns(const path& p);

// Whether the file system takes names that differ only in letter case for
// the same name (Windows), so such paths may name one place.
bool names_ignore_case();

// The canonical form of a present path: absolute, every link and junction
// resolved, in the form the system returns (on Windows the "\\?\" form).
IoResult<path> canonical_path(const path& p);

// Copies a file's bytes into a new file (`to` must not exist), flushes it to
// the disk and gives it the source's attributes (read-only stays read-only).
IoResult<void> copy_file_new(const path& from, const path& to);
// Gives `to` the attributes (POSIX: the mode bits) of `from`.
IoResult<void> copy_attributes(const path& from, const path& to);

// An open file; closing is the owner's job (RAII).
class File {
public:
    enum class Mode {
        Read,  // existing file, read only
        WriteTruncate,  // create or truncate, write only
        ReadWriteKeep,  // create when missing, never truncate
        CreateNew,  // create, write only; AlreadyExists when the name is taken
    };

    static IoResult<File> open(const path& p, Mode mode);
    // Opens an entry for reading (sharing read, write and delete) without
    // following a link at its last component. A folder or a link opens too,
    // and a FIFO does not block, so that `metadata` tells what is there.
    static IoResult<File> open_no_follow(const path& p);

    IoResult<void> write_all(std::span<const std::byte> bytes);
    IoResult<void> write_all(std::string_view bytes);
    // Reads up to buffer.size() bytes; 0 at the end of the file.
    IoResult<std::size_t> read(std::span<std::byte> buffer);
    // Reads up to buffer.size() bytes at `offset` in one call, whatever the
    // position (which is left undefined); 0 at or past the end.
    IoResult<std::size_t> read_at(std::uint64_t offset, std::span<std::byte> buffer);
    // Moves the read and write position to `offset` bytes from the start.
    IoResult<void> seek(std::uint64_t offset);
    // The length of the file in bytes.
    IoResult<std::uint64_t> size() const;
    // What the handle refers to, read from the handle; `is_link` included.
    IoResult<FileMeta> metadata() const;
    // Flushes written data to the disk.
    IoResult<void> flush();
    // Starts writing the data written so far to the disk without waiting for
    // it, so that a later flush() finds less to do. Only a hint: where the
    // system has no such call it does nothing, and flush() reports failures.
    void start_writeback();
    // Exclusive lock over the whole file; fails at once (WouldBlock) when
    // another handle holds it, never waits.
    IoResult<void> lock_exclusive_nowait();
    IoResult<void> unlock();
    void close() { handle_.close(); }
    bool is_open() const { return handle_.is_open(); }

private:
    FileHandle handle_;
};

}  // namespace halvex::platform
