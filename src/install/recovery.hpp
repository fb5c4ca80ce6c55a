#pragma once
// Finishing a transaction left behind: an uncommitted journal is rolled back,
// a committed one completed; then the journal is deleted.

#include "base/error.hpp"

#include <filesystem>

namespace halvex {

class Services;

Result<void> recover_transaction(const std::filesystem::path& data_folder);
// Under the mutation lock: recovery, then a check that the records read.
Result<void> recover_at_startup(const Services& services);

}  // namespace halvex
