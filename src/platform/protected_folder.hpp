#pragma once
// The pieces of the protected data folder that depend on the system's security
// model: where the folder lives, creating it with its fixed security, opening
// entries without following links, and judging the security of an open entry.
// Windows judges owner and DACL; POSIX judges owner, mode bits and ACLs.
//
// Failures of the system carry its text; refusals of the judgement are
// findings (IoErrorKind::UnsafeSecurity), which the data folder puts in words.

#include "base/io_error.hpp"
#include "platform/owned_handle.hpp"

#include <cstdint>
#include <filesystem>
#include <vector>

namespace halvex::platform {

// An open handle to an entry of the data folder. On Windows it is opened for
// reading security only and without delete sharing, so that the entry cannot
// be deleted or moved while it is open; POSIX has no such sharing mode.
using ProtectedHandle = FileHandle;

struct ProtectedEntry {
    ProtectedHandle handle;
    bool is_folder = false;
};

// The system folder the data folder lives in: ProgramData on Windows; on POSIX
// /var/lib for root, else $XDG_STATE_HOME or ~/.local/state (created when
// missing, as that folder may not exist yet on a fresh account).
IoResult<std::filesystem::path> protected_data_base();

// Creates the data folder with its protected security. An existing entry of
// that name is accepted as it is (and judged later); its security is never
// changed.
IoResult<void> create_protected_directory(const std::filesystem::path& root);

// Opens a file or folder without following links. A link of any kind is
// refused; otherwise tells whether the entry is a folder.
IoResult<ProtectedEntry> open_protected_entry(const std::filesystem::path& path);

// The security of the data folder itself: trusted owner and exactly the
// protected permissions the folder is created with.
IoResult<void> check_root_security(const ProtectedEntry& root, const std::filesystem::path& path);
// The security of an entry below it: trusted owner, and no grant to anyone
// but the trusted principals.
IoResult<void> check_entry_security(const ProtectedEntry& entry, const std::filesystem::path& path);

// Whether the security judgements above are the Wine stand-in's (a test or
// demo build running under Wine; see platform/wine_file_security.hpp).
bool file_security_standin_active();

// Full paths of the entries of a folder of the tree, in system order.
IoResult<std::vector<std::filesystem::path>> list_protected_directory(const std::filesystem::path& folder);

}  // namespace halvex::platform
