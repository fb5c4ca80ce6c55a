#pragma once
// The protected data folder: every record of the program lives in it. At each
// start it is created when missing and refused when anyone but the trusted
// principals could have prepared it or anything inside it.

#include "base/error.hpp"
#include "platform/protected_folder.hpp"

#include <filesystem>

namespace halvex {

// A data folder that passed the checks, held open for the life of the program
// so that (on Windows) it cannot be deleted or moved meanwhile.
struct DataRoot {
    std::filesystem::path path;
    platform::ProtectedHandle handle;
};

// The data folder under the system's folder for it (ProgramData on Windows).
Result<DataRoot> open_protected_data_root();
// The same under another base folder, which must exist.
Result<DataRoot> open_protected_data_root_at(const std::filesystem::path& base);

// A judgement of the security of an open entry.
using SecurityCheck = IoResult<void> (*)(const platform::ProtectedEntry&, const std::filesystem::path&);

// The judgements of the open root and of the open entries below it; tests
// replace them where the system cannot report security as it really is.
struct SecurityChecks {
    SecurityCheck root = platform::check_root_security;
    SecurityCheck entry = platform::check_entry_security;
};

Result<DataRoot> open_protected_data_root_at(const std::filesystem::path& base, const SecurityChecks& checks);

// Every entry below `root`, depth first: opened without following links, links
// refused, security judged by `check`.
Result<void> check_protected_tree(
    const std::filesystem::path& root, SecurityCheck check = platform::check_entry_security);

// A failure of the platform's data folder calls as the user reads it: a
// security finding in words with the entry it names, any other failure with
// the system's text; kind 7, empty code, the I/O kind and OS code kept.
AppError data_folder_error(IoError error);

}  // namespace halvex
