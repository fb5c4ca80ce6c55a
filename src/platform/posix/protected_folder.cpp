// POSIX stand-in for the protected data folder. Owner, mode bits and POSIX
// ACLs take the place of the owner SID and DACL; symbolic links take the place
// of reparse points. POSIX has no delete-sharing mode, so the open handle does
// not keep the folder from being deleted or moved.

#include "platform/protected_folder.hpp"

#include "base/try.hpp"
#include "platform/fault_injection.hpp"
#include "platform/path_text.hpp"
#include "platform/posix/directory_stream.hpp"
#include "platform/posix/errors.hpp"
#include "platform/system.hpp"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace halvex::platform {
namespace {

IoResult<const char*> c_path(const std::filesystem::path& p, const char* what)
{
    if (p.native().find('\0') != std::string::npos)
        return std::unexpected(
            with_context(what, io_error(IoErrorKind::InvalidInput, "Path contains a null character")));
    return p.c_str();
}

// An access ACL (or, for a folder, a default ACL) beyond the mode bits.
IoResult<bool> has_acl(const ProtectedEntry& entry, const char* path, const char* attribute)
{
    ssize_t n = entry.is_folder ? ::fgetxattr(static_cast<int>(entry.handle.native()), attribute, nullptr, 0)
                                : ::lgetxattr(path, attribute, nullptr, 0);
    if (n >= 0) return true;
    if (errno == ENODATA || errno == ENOTSUP || errno == EOPNOTSUPP) return false;
    return std::unexpected(with_context("Cannot inspect protected data owner/permissions", posix::last_error()));
}

IoResult<struct stat> stat_of(const ProtectedEntry& entry)
{
    struct stat st;
    if (::fstat(static_cast<int>(entry.handle.native()), &st) != 0)
        return std::unexpected(with_context("Cannot inspect protected data owner/permissions", posix::last_error()));
    return st;
}

bool trusted_owner(uid_t uid)
{
    return uid == 0 || uid == ::geteuid();
}

}  // namespace

IoResult<std::filesystem::path> protected_data_base()
{
    if (::geteuid() == 0) return std::filesystem::path("/var/lib");
    std::filesystem::path base;
    // Relative values are invalid by the XDG rules and ignored.
    if (auto state = get_env("XDG_STATE_HOME"); state && state->starts_with('/')) {
        base = path_from_utf8(*state);
    } else if (auto home = get_env("HOME"); home && home->starts_with('/')) {
        base = path_from_utf8(*home) / ".local" / "state";
    } else {
        return std::unexpected(io_error(IoErrorKind::NotFound, "Cannot locate the state folder: HOME is not set"));
    }
    // The state folder may not exist yet on a fresh account; a failure here
    // shows when the data folder itself cannot be created.
    std::filesystem::path partial;
    for (const auto& part : base) {
        partial /= part;
        if (partial.native().find('\0') == std::string::npos) ::mkdir(partial.c_str(), 0700);
    }
    return base;
}

IoResult<void> create_protected_directory(const std::filesystem::path& root)
{
    const char* p = TRY(c_path(root, "Cannot create protected data directory"));
    if (auto seam = fault::check("create_protected_directory"); !seam)
        return std::unexpected(with_context("Cannot create protected data directory", seam.error()));
    if (::mkdir(p, 0700) != 0 && errno != EEXIST)
        return std::unexpected(with_context("Cannot create protected data directory", posix::last_error()));
    return {};
}

IoResult<ProtectedEntry> open_protected_entry(const std::filesystem::path& path)
{
    const char* p = TRY(c_path(path, "Cannot open protected data entry"));
    // O_PATH with O_NOFOLLOW opens a link itself, whatever the permissions.
    int fd = ::open(p, O_PATH | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return std::unexpected(with_context("Cannot open protected data entry", posix::last_error()));
    ProtectedEntry entry { ProtectedHandle(fd), false };
    struct stat st;
    if (::fstat(fd, &st) != 0)
        return std::unexpected(with_context("Cannot inspect protected data entry", posix::last_error()));
    if (S_ISLNK(st.st_mode)) return std::unexpected(security_finding(SecurityFinding::SymbolicLink, path));
    if (S_ISDIR(st.st_mode)) {
        // A real directory handle of the same folder, so that its ACLs can be
        // read through it and it can be held for the life of the program.
        int dir = ::openat(fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dir < 0) return std::unexpected(with_context("Cannot open protected data entry", posix::last_error()));
        entry.handle = ProtectedHandle(dir);
        entry.is_folder = true;
    }
    return entry;
}

IoResult<void> check_root_security(const ProtectedEntry& root, const std::filesystem::path& path)
{
    auto st = TRY(stat_of(root));
    if (!trusted_owner(st.st_uid)) return std::unexpected(security_finding(SecurityFinding::UnsafeRootOwner, path));
    // Exactly what the folder is created with: owner-only mode bits and no ACL
    // of either kind (a default ACL would hand its grants to new files).
    bool unexpected = (st.st_mode & 077) != 0 || TRY(has_acl(root, path.c_str(), "system.posix_acl_access"))
        || TRY(has_acl(root, path.c_str(), "system.posix_acl_default"));
    if (unexpected) return std::unexpected(security_finding(SecurityFinding::UnexpectedRootPermissions, path));
    return {};
}

IoResult<void> check_entry_security(const ProtectedEntry& entry, const std::filesystem::path& path)
{
    auto st = TRY(stat_of(entry));
    if (!trusted_owner(st.st_uid)) return std::unexpected(security_finding(SecurityFinding::UnsafeOwner, path));
    // Mode bits below the root are not judged: the owner-only root already
    // keeps everyone else out, and files get the umask's modes when written.
    if (TRY(has_acl(entry, path.c_str(), "system.posix_acl_access")))
        return std::unexpected(security_finding(SecurityFinding::UntrustedGrant, path));
    return {};
}

bool file_security_standin_active()
{
    return false;
}

IoResult<std::vector<std::filesystem::path>> list_protected_directory(const std::filesystem::path& folder)
{
    auto cannot_start = [&](IoError error) {
        return with_context("Cannot enumerate protected data directory " + path_display(folder), error);
    };
    const char* p = TRY(c_path(folder, "Cannot enumerate protected data directory"));
    int fd = ::open(p, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return std::unexpected(cannot_start(posix::last_error()));
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        auto error = posix::last_error();
        ::close(fd);
        return std::unexpected(cannot_start(error));
    }
    auto names = posix::read_directory_names(dir);
    if (!names) return std::unexpected(with_context("Cannot inspect protected data entry", names.error()));
    std::vector<std::filesystem::path> entries;
    for (const auto& name : *names)
        entries.push_back(folder / name);
    return entries;
}

}  // namespace halvex::platform
