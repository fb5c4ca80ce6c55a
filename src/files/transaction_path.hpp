#pragma once
// Paths read back from the transaction journal.

#include "base/error.hpp"

#include <filesystem>
#include <nlohmann/json_fwd.hpp>

namespace halvex {

// The value must be a string holding an absolute path of this platform.
Result<std::filesystem::path> checked_transaction_path(const nlohmann::json& value);

}  // namespace halvex
