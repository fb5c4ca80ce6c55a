/*
 * Writes the receipt of the last change: the bundles placed, next to the registry as it stands on
 * disk at that moment. An unreadable registry or a path without a UTF-8 form fails the call before
 * the receipt is written.
 */
#include "local_state/receipts.hpp"

#include "base/try.hpp"
#include "local_state/registry.hpp"

#include <nlohmann/json.hpp>

namespace halvex {

IoResult<void> write_last_install(const std::filesystem::path& data_folder, const std::vector<PlacedBundle>& placed)
{
    using nlohmann::json;
    json placed_json = json::array();
    for (const auto& p : placed)
        placed_json.push_back(TRY(placed_bundle_to_json(p)));
    json previous = json::array();
    for (const auto& r : TRY(read_installed_records(data_folder)))
        previous.push_back(TRY(installed_record_to_json(r)));
    json document { { "placed", std::move(placed_json) }, { "previousRegistry", std::move(previous) },
        { "schema", 1 } };
    return write_record_file(data_folder, "last-install.json", document.dump());
}

}  // namespace halvex
