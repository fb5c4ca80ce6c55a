#include "install/recovery.hpp"

#include "archive/staging.hpp"
#include "base/try.hpp"
#include "downloads/stream.hpp"
#include "files/atomic_write.hpp"
#include "files/dirs.hpp"
#include "files/mutation_lock.hpp"
#include "files/owner_process.hpp"
#include "files/read_file.hpp"
#include "files/transaction_path.hpp"
#include "install/journal.hpp"
#include "local_state/registry.hpp"
#include "platform/fs.hpp"
#include "platform/path_text.hpp"
#include "services/services.hpp"
#include "text/base64.hpp"
#include "text/json.hpp"

#include <algorithm>
#include <nlohmann/json.hpp>

namespace halvex {

using nlohmann::json;

namespace {

bool present(const std::filesystem::path& p)
{
    return platform::link_metadata(p).has_value();
}

// Accepts the integer 1 and refuses 1.0, "1" and true. Comparing the json values directly would
// let 1.0 pass as equal to 1.
bool is_schema_one(const json& v)
{
    return (v.is_number_unsigned() && v.get<std::uint64_t>() == 1)
        || (v.is_number_integer() && v.get<std::int64_t>() == 1);
}

struct Move {
    std::filesystem::path from, to;
};

struct Journal {
    json document;
    bool committed = false;
    std::vector<Move> moves;
    std::vector<std::filesystem::path> temporary, discard, side_folders;
    // Decoded snapshots; nullopt for a file that did not exist.
    std::optional<std::string> installed, last_install;
};

// "{head}: {journal}: {what}{tail}": the refusal names the journal and what
// is wrong with it.
AppError journal_fault(
    const std::filesystem::path& journal, std::string_view head, std::string_view what, std::string_view tail = {})
{
    return AppError::local(
        std::string(head) + ": " + platform::path_display(journal) + ": " + std::string(what) + std::string(tail));
}

Result<std::optional<std::string>> decode_snapshot(
    const std::filesystem::path& journal, const json& before, const char* name)
{
    const json& v = before.at(name);
    if (v.is_null()) return std::optional<std::string> {};
    const std::string quoted = std::string("\"") + name + "\"";
    if (!v.is_string())
        return std::unexpected(
            journal_fault(journal, "Invalid metadata snapshot", quoted + " is neither null nor a string"));
    auto bytes = base64_decode_strict(v.get_ref<const std::string&>());
    if (!bytes)
        return std::unexpected(AppError::with_context(ErrorKind::Local,
            "Invalid metadata snapshot: " + platform::path_display(journal) + ": " + quoted + " is not valid base64",
            bytes.error()));
    return std::optional<std::string>(std::move(*bytes));
}

// The structure's first fault, or nothing.
std::optional<std::string> structure_fault(const json& d)
{
    if (!d.is_object()) return "it is not an object";
    auto field = [&](const char* key) -> const json* {
        auto it = d.find(key);
        return it == d.end() ? nullptr : &*it;
    };
    const json* schema = field("schema");
    if (!schema || !is_schema_one(*schema)) return "\"schema\" is missing or not 1";
    const json* committed = field("committed");
    if (!committed || !committed->is_boolean()) return "\"committed\" is missing or not true or false";
    for (const char* list : { "moves", "temporary", "discard" })
        if (const json* v = field(list); !v || !v->is_array())
            return "\"" + std::string(list) + "\" is missing or not an array";
    const json* before = field("before");
    if (!before || !before->is_object()) return "\"before\" is missing or not an object";
    // Written only by transactions that make or empty side folders.
    if (const json* side = field("sideFolders"); side && !side->is_array()) return "\"sideFolders\" is not an array";
    return std::nullopt;
}

// Every check of the journal comes before the first change on disk.
Result<Journal> parse_journal(const std::filesystem::path& journal, const std::string& bytes)
{
    Journal j;
    auto document = parse_json(bytes);
    if (!document)
        return std::unexpected(AppError::with_context(
            ErrorKind::Local, "Invalid transaction journal: " + platform::path_display(journal), document.error()));
    j.document = std::move(*document);
    const json& d = j.document;
    if (auto fault = structure_fault(d))
        return std::unexpected(
            journal_fault(journal, "Invalid transaction journal", *fault, "; no changes were made."));
    j.committed = d.at("committed").get<bool>();

    const json& before = d.at("before");
    for (const char* name : { "installed.json", "last-install.json" })
        if (!before.contains(name))
            return std::unexpected(journal_fault(
                journal, "Missing transaction metadata", std::string("\"before\" has no \"") + name + "\""));
    j.installed = TRY(decode_snapshot(journal, before, "installed.json"));
    j.last_install = TRY(decode_snapshot(journal, before, "last-install.json"));

    auto checked = [&](const json& value, const std::string& where) -> Result<std::filesystem::path> {
        auto path = checked_transaction_path(value);
        if (!path)
            return std::unexpected(journal_fault(journal, "Invalid transaction path",
                where + " is not an absolute path", "; recovery needs attention."));
        return path;
    };
    static const json missing;  // a move that is not an object has neither end
    const json& moves = d.at("moves");
    for (std::size_t i = 0; i < moves.size(); ++i) {
        const json& m = moves[i];
        const std::string where = "moves[" + std::to_string(i) + "]";
        auto f = TRY(checked(m.is_object() && m.contains("from") ? m.at("from") : missing, where + ".from"));
        auto t = TRY(checked(m.is_object() && m.contains("to") ? m.at("to") : missing, where + ".to"));
        j.moves.push_back({ std::move(f), std::move(t) });
    }
    auto paths = [&](const char* key, std::vector<std::filesystem::path>& out) -> Result<void> {
        auto it = d.find(key);
        if (it == d.end()) return {};
        for (std::size_t i = 0; i < it->size(); ++i)
            out.push_back(TRY(checked((*it)[i], std::string(key) + "[" + std::to_string(i) + "]")));
        return {};
    };
    TRY(paths("temporary", j.temporary));
    TRY(paths("discard", j.discard));
    TRY(paths("sideFolders", j.side_folders));
    return j;
}

Result<void> restore_snapshot(const std::filesystem::path& target, const std::optional<std::string>& bytes)
{
    return AppError::with_context(ErrorKind::Local, "Could not restore " + platform::path_display(target),
        bytes ? write_file_atomic(target, *bytes) : remove_path(target));
}

Result<void> roll_back(const std::filesystem::path& data_folder, Journal& j)
{
    while (!j.moves.empty()) {
        const Move& m = j.moves.back();
        bool from_present = present(m.from), to_present = present(m.to);
        if (!from_present && to_present) {
            TRY(AppError::with_context(ErrorKind::Local,
                "Recovery failed: cannot move " + platform::path_display(m.to) + " back to "
                    + platform::path_display(m.from),
                replace_file(m.to, m.from)));
        } else if (from_present && !to_present) {
            // The move never happened.
        } else if (!from_present && !to_present
            && std::find(j.temporary.begin(), j.temporary.end(), m.from) != j.temporary.end()) {
            // A temporary copy that is gone needs no undoing.
        } else {
            return std::unexpected(AppError::local("Ambiguous interrupted move " + platform::path_display(m.from)
                + ". Preserve these files and retry recovery."));
        }
        // The journal on disk lists exactly the moves still to undo.
        j.moves.pop_back();
        j.document["moves"].erase(j.document["moves"].size() - 1);
        TRY(write_journal(data_folder, j.document));
    }
    TRY(restore_snapshot(data_folder / "installed.json", j.installed));
    TRY(restore_snapshot(data_folder / "last-install.json", j.last_install));
    return {};
}

// Best effort: a side folder that holds anything, is a link or cannot be
// removed stays, and no operation is blocked for an empty folder.
void remove_empty_side_folders(const std::vector<std::filesystem::path>& folders)
{
    for (const auto& folder : folders) {
        auto meta = platform::link_metadata(folder);
        if (!meta || meta->is_link || meta->is_reparse_point || meta->type != platform::FileType::Directory) continue;
        (void)platform::remove_empty_directory(folder);
    }
}

}  // namespace

Result<void> recover_transaction(const std::filesystem::path& data_folder)
{
    auto journal_path = data_folder / "pending-mutation.json";
    auto bytes = read_whole_file(journal_path);
    if (!bytes) {
        if (bytes.error().kind == IoErrorKind::NotFound) return {};
        return std::unexpected(AppError::with_context(
            ErrorKind::Local, "Cannot read transaction: " + platform::path_display(journal_path), bytes.error()));
    }
    Journal j = TRY(parse_journal(journal_path, *bytes));
    if (!j.committed) TRY(roll_back(data_folder, j));

    auto clean = [](const std::filesystem::path& p) {
        return AppError::with_context(
            ErrorKind::Local, "Transaction cleanup failed: " + platform::path_display(p), remove_path(p));
    };
    for (const auto& p : j.temporary)
        TRY(clean(p));
    if (j.committed)
        for (const auto& p : j.discard)
            TRY(clean(p));
    remove_empty_side_folders(j.side_folders);

    return AppError::with_context(ErrorKind::Local, "Could not remove " + platform::path_display(journal_path),
        platform::remove_entry(journal_path));
}

namespace {

// Partial downloads and stage folders that a process ending abruptly left in
// the staging folder. Under the lock at start-up nothing of this process has
// begun. Another running copy makes them for its installs only while it
// holds the lock, but without it for its search for an existing installation
// and its own update: their names carry its process id, and while that
// process runs they stay. Names without an id (an older version's) go as
// leftovers. Best effort: a leftover that cannot be removed now is tried
// again at the next start and never blocks this one.
void remove_staging_leftovers(const std::filesystem::path& data_folder)
{
    const std::filesystem::path staging = data_folder / "staging";
    auto names = platform::list_directory(staging);
    if (!names) return;
    for (const auto& name : *names) {
        std::optional<std::string> text = platform::path_to_utf8(name);  // the names made here are ASCII
        auto meta = platform::link_metadata(staging / name);
        if (!text || !meta || meta->is_link) continue;
        bool partial = is_partial_file_name(*text) && meta->type == platform::FileType::File;
        bool stage = is_stage_folder_name(*text) && meta->type == platform::FileType::Directory;
        if (!partial && !stage) continue;
        auto owner = partial ? partial_file_owner(*text) : stage_folder_owner(*text);
        if (owner && owned_by_another_running_process(*owner)) continue;
        (void)remove_path(staging / name);
    }
}

}  // namespace

Result<void> recover_at_startup(const Services& services)
{
    auto lock = TRY(acquire_mutation_lock(services.data_folder));
    TRY(recover_transaction(services.data_folder));
    remove_staging_leftovers(services.data_folder);
    TRY(load_installed_records(services.data_folder));
    return {};
}

}  // namespace halvex
