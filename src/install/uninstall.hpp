#pragma once
// Removing one installed copy of a product, inside one journaled transaction.

#include "base/error.hpp"
#include "install/journal.hpp"
#include "local_state/installed_record.hpp"

#include <filesystem>
#include <vector>

namespace halvex {

class Services;

Result<void> uninstall_product(const Services& services, const InstalledRecord& record);

Result<void> commit_uninstall(const std::vector<std::filesystem::path>& paths, Transaction& t,
    std::vector<InstalledRecord> records, const InstalledRecord& record, const Services& services);

// Moves every present path to a "halvex-delete" sibling that the commit
// deletes; nothing moves when one of them is in use.
Result<void> move_aside_for_removal(const std::vector<std::filesystem::path>& paths, Transaction& t);

}  // namespace halvex
