#pragma once
// "installed.json": the registry of installed copies of products.

#include "base/error.hpp"
#include "local_state/installed_record.hpp"

#include <filesystem>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace halvex {

// "Invalid installation record ({fault}); preserve installed.json and repair
// it before continuing.", the fault naming the record and what is wrong.
std::string invalid_record_message(std::string_view fault);

std::string_view default_channel();

IoResult<std::vector<InstalledRecord>> read_installed_records(const std::filesystem::path& data_folder);
Result<std::vector<InstalledRecord>> load_installed_records(const std::filesystem::path& data_folder);
IoResult<void> write_installed_records(
    const std::filesystem::path& data_folder, const std::vector<InstalledRecord>& records);
// Writes one record file of the data folder atomically, creating the folder
// first; a failure says "Could not write {file}: {}".
IoResult<void> write_record_file(const std::filesystem::path& data_folder, const char* name, std::string_view bytes);

std::optional<InstalledRecord> parse_installed_record(const nlohmann::json& value);
std::optional<PlacedBundle> parse_placed_bundle(const nlohmann::json& value);
// Fails when a path has no UTF-8 form.
IoResult<nlohmann::json> installed_record_to_json(const InstalledRecord& record);
IoResult<nlohmann::json> placed_bundle_to_json(const PlacedBundle& placed);

// Identity: the same key and side flag and, for side-by-side copies, the same
// version.
bool same_installed_copy(const InstalledRecord& a, const InstalledRecord& b);
const InstalledRecord* find_installed_record(
    const std::vector<InstalledRecord>& records, std::string_view key, bool side, std::string_view version);

}  // namespace halvex
