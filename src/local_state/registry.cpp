#include "local_state/registry.hpp"

#include "files/atomic_write.hpp"
#include "files/dirs.hpp"
#include "files/read_file.hpp"
#include "services.hpp"
#include "text/json.hpp"
#include "text/utf.hpp"
#include "try.hpp"

#include <nlohmann/json.hpp>

namespace halvex {

using nlohmann::json;

namespace {

const std::string* string_member(const json& object, const char* key)
{
    auto it = object.find(key);
    if (it == object.end() || !it->is_string()) return nullptr;
    return &it->get_ref<const std::string&>();
}

IoResult<std::string> path_text(const std::filesystem::path& p)
{
    auto text = path_to_utf8(p);
    if (!text)
        return std::unexpected(io_error(IoErrorKind::InvalidInput, "Path has no UTF-8 form: " + path_display(p)));
    return *text;
}

}  // namespace

std::string_view default_channel()
{
    return "stable";
}

std::optional<PlacedBundle> parse_placed_bundle(const json& value)
{
    if (!value.is_object()) return std::nullopt;
    const std::string* installed = string_member(value, "installed");
    if (!installed) return std::nullopt;
    PlacedBundle p { path_from_utf8(*installed), std::nullopt };
    if (auto it = value.find("backup"); it != value.end() && !it->is_null()) {
        if (!it->is_string()) return std::nullopt;
        p.backup = path_from_utf8(it->get_ref<const std::string&>());
    }
    return p;
}

std::optional<InstalledRecord> parse_installed_record(const json& value)
{
    if (!value.is_object()) return std::nullopt;
    const std::string* key = string_member(value, "key");
    const std::string* name = string_member(value, "name");
    const std::string* version = string_member(value, "version");
    auto placed = value.find("placed");
    if (!key || !name || !version || placed == value.end() || !placed->is_array()) return std::nullopt;

    InstalledRecord r;
    r.key = *key;
    r.name = *name;
    r.version = *version;
    for (const auto& element : *placed) {
        auto p = parse_placed_bundle(element);
        if (!p) return std::nullopt;
        r.placed.push_back(std::move(*p));
    }
    if (const std::string* channel = string_member(value, "channel")) r.channel = *channel;
    if (const std::string* build = string_member(value, "build")) r.build = *build;
    if (const std::string* previous = string_member(value, "previousVersion")) r.previous_version = *previous;
    if (auto side = value.find("side"); side != value.end() && side->is_boolean()) r.side = side->get<bool>();
    return r;
}

IoResult<json> placed_bundle_to_json(const PlacedBundle& placed)
{
    json backup = nullptr;
    if (placed.backup) backup = TRY(path_text(*placed.backup));
    std::string installed = TRY(path_text(placed.installed));
    return json { { "backup", std::move(backup) }, { "installed", std::move(installed) } };
}

IoResult<json> installed_record_to_json(const InstalledRecord& record)
{
    json placed = json::array();
    for (const auto& p : record.placed)
        placed.push_back(TRY(placed_bundle_to_json(p)));
    return json { { "build", record.build }, { "channel", record.channel }, { "key", record.key },
        { "name", record.name }, { "placed", std::move(placed) },
        { "previousVersion", record.previous_version ? json(*record.previous_version) : json(nullptr) },
        { "side", record.side }, { "version", record.version } };
}

IoResult<std::vector<InstalledRecord>> read_installed_records(const std::filesystem::path& data_folder)
{
    auto bytes = read_whole_file(data_folder / "installed.json");
    if (!bytes) {
        if (bytes.error().kind == IoErrorKind::NotFound) return std::vector<InstalledRecord> {};
        return std::unexpected(bytes.error());
    }
    auto parsed = parse_json(*bytes);
    if (!parsed) return std::unexpected(io_error(IoErrorKind::InvalidInput, std::move(parsed).error().message));
    const json& document = *parsed;
    if (!document.is_array())
        return std::unexpected(io_error(
            IoErrorKind::InvalidInput, std::string("invalid type: ") + document.type_name() + ", expected an array"));
    std::vector<InstalledRecord> records;
    records.reserve(document.size());
    for (const auto& element : document) {
        auto r = parse_installed_record(element);
        if (!r) return std::unexpected(io_error(IoErrorKind::InvalidInput, invalid_record_message));
        records.push_back(std::move(*r));
    }
    return records;
}

Result<std::vector<InstalledRecord>> load_installed_records(const Services& services)
{
    auto records = read_installed_records(services.data_folder);
    return in_context(ErrorKind::Local, "Installation records could not be read", std::move(records));
}

IoResult<void> write_installed_records(
    const std::filesystem::path& data_folder, const std::vector<InstalledRecord>& records)
{
    TRY(create_dir_with_existing_ancestor(data_folder));
    json document = json::array();
    for (const auto& r : records)
        document.push_back(TRY(installed_record_to_json(r)));
    return write_file_atomic(data_folder / "installed.json", document.dump());
}

namespace {

bool is_copy(const InstalledRecord& r, std::string_view key, bool side, std::string_view version)
{
    return r.key == key && r.side == side && (!side || r.version == version);
}

}  // namespace

bool same_installed_copy(const InstalledRecord& a, const InstalledRecord& b)
{
    return is_copy(a, b.key, b.side, b.version);
}

const InstalledRecord* find_installed_record(
    const std::vector<InstalledRecord>& records, std::string_view key, bool side, std::string_view version)
{
    for (const auto& r : records)
        if (is_copy(r, key, side, version)) return &r;
    return nullptr;
}

}  // namespace halvex
