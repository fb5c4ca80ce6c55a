/*
 * Reads and writes the list of installed copies as JSON and decides when two records mean the same
 * copy. Reading is strict: a fault in one record refuses the whole file, and the message is put
 * together from the inside out as the fault passes up. Writing converts the full list first and
 * then replaces the file through write_record_file, which the receipt shares.
 */
#include "local_state/registry.hpp"

#include "base/try.hpp"
#include "files/atomic_write.hpp"
#include "files/dirs.hpp"
#include "files/read_file.hpp"
#include "platform/path_text.hpp"
#include "text/json.hpp"

#include <nlohmann/json.hpp>

namespace halvex {

using nlohmann::json;

namespace {

// Null covers both an absent member and one of another type. The pointer leads into the JSON
// object and is valid only while that object lives unchanged.
const std::string* string_member(const json& object, const char* key)
{
    auto it = object.find(key);
    if (it == object.end() || !it->is_string()) return nullptr;
    return &it->get_ref<const std::string&>();
}

// Fails instead of storing an approximate text, since a path read back from such a text would name
// another place.
IoResult<std::string> path_text(const std::filesystem::path& p)
{
    auto text = platform::path_to_utf8(p);
    if (!text)
        return std::unexpected(
            io_error(IoErrorKind::InvalidInput, "Path has no UTF-8 form: " + platform::path_display(p)));
    return *text;
}

}  // namespace

std::string_view default_channel()
{
    return "stable";
}

namespace {

// A record or placed object as read, or what is wrong with it.
template <typename T> using Parsed = std::expected<T, std::string>;

std::string missing_or_not(const char* key, const char* type)
{
    return std::string("\"") + key + "\" is missing or not " + type;
}

// The fault, when there is one, follows "placed entry {n}".
Parsed<PlacedBundle> read_placed_bundle(const json& value)
{
    if (!value.is_object()) return std::unexpected(std::string(" is not an object"));
    const std::string* installed = string_member(value, "installed");
    if (!installed) return std::unexpected(": " + missing_or_not("installed", "a string"));
    PlacedBundle p { platform::path_from_utf8(*installed), std::nullopt };
    // An absent backup and a null one both mean none. Any other type is a fault, because treating
    // it as none would lose track of what the install replaced.
    if (auto it = value.find("backup"); it != value.end() && !it->is_null()) {
        if (!it->is_string()) return std::unexpected(std::string(": \"backup\" is neither a string nor null"));
        p.backup = platform::path_from_utf8(it->get_ref<const std::string&>());
    }
    return p;
}

// The fault, when there is one, follows "record {n}".
Parsed<InstalledRecord> read_installed_record(const json& value)
{
    if (!value.is_object()) return std::unexpected(std::string(" is not an object"));
    InstalledRecord r;
    const std::pair<const char*, std::string*> texts[]
        = { { "key", &r.key }, { "name", &r.name }, { "version", &r.version } };
    for (const auto& [key, field] : texts) {
        const std::string* text = string_member(value, key);
        if (!text) return std::unexpected(": " + missing_or_not(key, "a string"));
        *field = *text;
    }
    auto placed = value.find("placed");
    if (placed == value.end() || !placed->is_array())
        return std::unexpected(": " + missing_or_not("placed", "an array"));
    // Entries are counted from 1 in messages: a fault in the second gives ": placed entry 2"
    // followed by the text from read_placed_bundle.
    for (std::size_t i = 0; i < placed->size(); ++i) {
        auto p = read_placed_bundle((*placed)[i]);
        if (!p) return std::unexpected(": placed entry " + std::to_string(i + 1) + p.error());
        r.placed.push_back(std::move(*p));
    }
    // The remaining members are optional: when one is absent or of the wrong type, the default
    // from InstalledRecord stays, so the channel remains "stable" and side remains false.
    if (const std::string* channel = string_member(value, "channel")) r.channel = *channel;
    if (const std::string* build = string_member(value, "build")) r.build = *build;
    if (const std::string* previous = string_member(value, "previousVersion")) r.previous_version = *previous;
    if (auto side = value.find("side"); side != value.end() && side->is_boolean()) r.side = side->get<bool>();
    return r;
}

// For callers that only need to know whether the value is valid; the description of the fault is
// dropped.
template <typename T> std::optional<T> valid_or_none(Parsed<T> parsed)
{
    if (!parsed) return std::nullopt;
    return std::move(*parsed);
}

}  // namespace

std::optional<PlacedBundle> parse_placed_bundle(const json& value)
{
    return valid_or_none(read_placed_bundle(value));
}

std::optional<InstalledRecord> parse_installed_record(const json& value)
{
    return valid_or_none(read_installed_record(value));
}

// The backup member is always written, as null when there is none, and read_placed_bundle reads
// that null back as no backup.
IoResult<json> placed_bundle_to_json(const PlacedBundle& placed)
{
    json backup = nullptr;
    if (placed.backup) backup = TRY(path_text(*placed.backup));
    std::string installed = TRY(path_text(placed.installed));
    return json { { "backup", std::move(backup) }, { "installed", std::move(installed) } };
}

// Counterpart of read_installed_record: a member renamed here must be renamed there too. A null
// previousVersion is not a string, so it reads back as no previous version.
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
    const std::filesystem::path file = data_folder / "installed.json";
    // Every failure names the file, then says what is wrong with it.
    auto refused
        = [&](IoError error) { return std::unexpected(with_context(platform::path_display(file), std::move(error))); };
    auto bytes = read_whole_file(file);
    if (!bytes) {
        // A missing file means that nothing is installed yet. Every other read failure must stay
        // an error: taken for an empty list, it would let the next write replace the existing
        // records.
        if (bytes.error().kind == IoErrorKind::NotFound) return std::vector<InstalledRecord> {};
        return refused(bytes.error());
    }
    auto parsed = parse_json(*bytes);
    if (!parsed) return refused(io_error(IoErrorKind::InvalidInput, std::move(parsed).error().message));
    const json& document = *parsed;
    if (!document.is_array())
        return refused(io_error(
            IoErrorKind::InvalidInput, std::string("invalid type: ") + document.type_name() + ", expected an array"));
    std::vector<InstalledRecord> records;
    records.reserve(document.size());
    for (std::size_t i = 0; i < document.size(); ++i) {
        auto r = read_installed_record(document[i]);
        // A faulty record is not skipped, because write_installed_records rewrites the whole file
        // from such a list and the skipped record would be lost.
        if (!r)
            return refused(io_error(
                IoErrorKind::InvalidInput, invalid_record_message("record " + std::to_string(i + 1) + r.error())));
        records.push_back(std::move(*r));
    }
    return records;
}

// Same reading for callers that work with AppError; a missing file still gives an empty list.
Result<std::vector<InstalledRecord>> load_installed_records(const std::filesystem::path& data_folder)
{
    auto records = read_installed_records(data_folder);
    return AppError::with_context(ErrorKind::Local, "Installation records could not be read", std::move(records));
}

// The list replaces the whole file, so it must hold every record to be kept. All records are
// converted before the write starts, so a path without a UTF-8 form leaves the existing file as it
// was.
IoResult<void> write_installed_records(
    const std::filesystem::path& data_folder, const std::vector<InstalledRecord>& records)
{
    json document = json::array();
    for (const auto& r : records)
        document.push_back(TRY(installed_record_to_json(r)));
    return write_record_file(data_folder, "installed.json", document.dump());
}

IoResult<void> write_record_file(const std::filesystem::path& data_folder, const char* name, std::string_view bytes)
{
    const std::filesystem::path file = data_folder / name;
    // The lambda gathers the failures of both steps, as TRY returns only from the lambda, so a
    // folder that cannot be created and a file that cannot be written get the same context below.
    auto written = [&]() -> IoResult<void> {
        TRY(create_dir_with_existing_ancestor(data_folder));
        return write_file_atomic(file, bytes);
    }();
    if (!written)
        return std::unexpected(with_context("Could not write " + platform::path_display(file), written.error()));
    return {};
}

// Completes the text begun by the readers, for example "Invalid installation record (record 3:
// placed entry 2: "installed" is missing or not a string); preserve installed.json and repair it
// before continuing."
std::string invalid_record_message(std::string_view fault)
{
    return "Invalid installation record (" + std::string(fault)
        + "); preserve installed.json and repair it before continuing.";
}

namespace {

// The version counts only for side-by-side copies. For one key, plain copies 1.0 and 2.0 are the
// same copy, side copies 1.0 and 2.0 are two, and a plain copy never matches a side copy.
bool is_copy(const InstalledRecord& r, std::string_view key, bool side, std::string_view version)
{
    return r.key == key && r.side == side && (!side || r.version == version);
}

}  // namespace

bool same_installed_copy(const InstalledRecord& a, const InstalledRecord& b)
{
    return is_copy(a, b.key, b.side, b.version);
}

// Returns the first match, or null when there is none. The pointer leads into the given list, so
// changing or destroying the list invalidates it.
const InstalledRecord* find_installed_record(
    const std::vector<InstalledRecord>& records, std::string_view key, bool side, std::string_view version)
{
    for (const auto& r : records)
        if (is_copy(r, key, side, version)) return &r;
    return nullptr;
}

}  // namespace halvex
