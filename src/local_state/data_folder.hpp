#pragma once
// The protected data folder: every record of the program lives in it. At each
// start it is created when missing and refused when anyone but the trusted
// principals could have prepared it or anything inside it.

#include "error.hpp"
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

// The judgements of the security of the open root and of the open entries
// below it; tests replace them where the system cannot report security as it
// really is.
struct SecurityChecks {
    Result<void> (*root)(const platform::ProtectedEntry&, const std::filesystem::path&) = platform::check_root_security;
    Result<void> (*entry)(const platform::ProtectedEntry&, const std::filesystem::path&)
        = platform::check_entry_security;
};

Result<DataRoot> open_protected_data_root_at(const std::filesystem::path& base, const SecurityChecks& checks);

// Every entry below `root`, depth first: opened without following links, links
// refused, security judged by `check`.
Result<void> check_protected_tree(const std::filesystem::path& root,
    Result<void> (*check)(const platform::ProtectedEntry&, const std::filesystem::path&)
    = platform::check_entry_security);

}  // namespace halvex
