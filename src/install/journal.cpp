/*
 * Keeps the transaction journal: a JSON document in memory that is rewritten to disk whole at
 * every step, so that recovery can undo or finish the work after a crash. begin_transaction stores
 * the state before the change, the journal_ functions add paths and moves before the disk is
 * touched, and commit_transaction sets the committed flag. Rollback and completion both run
 * through recover_transaction, which reads the file and not the object in memory. `finished_`
 * makes sure that a Transaction's destructor does not start recovery once its end has been
 * handled.
 */
#include "install/journal.hpp"

#include "base/try.hpp"
#include "files/atomic_write.hpp"
#include "files/read_file.hpp"
#include "install/recovery.hpp"
#include "platform/fs.hpp"
#include "platform/path_text.hpp"
#include "text/base64.hpp"

#include <nlohmann/json.hpp>

namespace halvex {

using nlohmann::json;

namespace {

// Null records that the file did not exist, and rollback then removes it. Only NotFound may give
// null: any other read error taken for absence would make a rollback delete a file that is there.
// Base64 lets bytes that are not valid UTF-8 pass through JSON.
Result<json> snapshot(const std::filesystem::path& data_folder, const char* name)
{
    auto bytes = read_whole_file(data_folder / name);
    if (bytes) return json(base64_encode(*bytes));
    if (bytes.error().kind == IoErrorKind::NotFound) return json(nullptr);
    return std::unexpected(
        AppError::with_context(ErrorKind::Local, std::string("Cannot preserve ") + name, bytes.error()));
}

// Recovery finds files by this text alone, so a path that cannot be written exactly is refused
// instead of being stored in an approximate form.
Result<std::string> journal_text(const std::filesystem::path& p)
{
    auto text = platform::path_to_utf8(p);
    if (!text)
        return std::unexpected(AppError::with_context(ErrorKind::Local, "Cannot save transaction",
            io_error(IoErrorKind::InvalidInput, "Path has no UTF-8 form: " + platform::path_display(p))));
    return *text;
}

}  // namespace

Transaction::Transaction(std::filesystem::path data_folder, json document)
    : data_folder_(std::move(data_folder))
    , journal_document_(std::make_unique<json>(std::move(document)))
{
}

Transaction::Transaction(Transaction&& other) noexcept
    : data_folder_(std::move(other.data_folder_))
    , journal_document_(std::move(other.journal_document_))
    , finished_(other.finished_)
{
    other.finished_ = true;  // the moved-from value owns nothing to roll back
}

Transaction& Transaction::operator=(Transaction&& other) noexcept
{
    if (this != &other) {
        // The transaction held so far is rolled back before its data folder and document are
        // overwritten. The self-assignment check keeps that from hitting the very value being
        // assigned.
        abandon_transaction(*this);
        data_folder_ = std::move(other.data_folder_);
        journal_document_ = std::move(other.journal_document_);
        finished_ = other.finished_;
        other.finished_ = true;
    }
    return *this;
}

Transaction::~Transaction()
{
    abandon_transaction(*this);
}

void abandon_transaction(Transaction& t)
{
    if (t.finished_) return;
    // Set before recovery runs, so it is tried once. If it fails, the journal stays on disk for
    // the next recover_transaction.
    t.finished_ = true;
    (void)recover_transaction(t.data_folder_);
}

Result<void> write_journal(const std::filesystem::path& data_folder, const json& document)
{
    const std::filesystem::path journal = data_folder / "pending-mutation.json";
    auto written = write_file_atomic(journal, document.dump());
    if (!written)
        return std::unexpected(AppError::with_context(
            ErrorKind::Local, "Cannot save transaction: " + platform::path_display(journal), written.error()));
    return {};
}

Result<Transaction> begin_transaction(const std::filesystem::path& data_folder)
{
    // There is one journal name per data folder, so a journal left by an earlier run must be
    // settled before it is overwritten. The snapshots below then hold the recovered state.
    TRY(recover_transaction(data_folder));
    json before = json::object();
    before["installed.json"] = TRY(snapshot(data_folder, "installed.json"));
    before["last-install.json"] = TRY(snapshot(data_folder, "last-install.json"));
    // Recovery refuses a journal that lacks any of these keys, so the lists are written even when
    // empty.
    json document { { "before", std::move(before) }, { "committed", false }, { "discard", json::array() },
        { "moves", json::array() }, { "schema", 1 }, { "temporary", json::array() } };
    Transaction t(data_folder, std::move(document));
    // On failure `t` is dropped unfinished, which runs recovery.
    TRY(write_journal(data_folder, *t.journal_document_));
    return t;
}

Result<void> journal_mark_path(Transaction& t, const std::filesystem::path& path, bool discard)
{
    // Converted first, so a path that is refused leaves the document as it was.
    std::string text = TRY(journal_text(path));
    (*t.journal_document_)[discard ? "discard" : "temporary"].push_back(std::move(text));
    return write_journal(t.data_folder_, *t.journal_document_);
}

Result<void> journal_mark_side_folders(Transaction& t, const std::vector<std::filesystem::path>& folders)
{
    if (folders.empty()) return {};
    // Indexing a missing key adds it as null; the next line turns that into an array the first
    // time.
    json& listed = (*t.journal_document_)["sideFolders"];
    if (!listed.is_array()) listed = json::array();
    for (const auto& folder : folders)
        listed.push_back(TRY(journal_text(folder)));
    return write_journal(t.data_folder_, *t.journal_document_);
}

Result<void> journal_move(Transaction& t, const std::filesystem::path& from, const std::filesystem::path& to)
{
    // Recovery judges a move by which end exists. With both present it cannot tell whether the
    // move was made and stops as ambiguous, so an occupied destination is refused before anything
    // is journaled.
    if (platform::link_metadata(to))
        return std::unexpected(
            AppError::local("Transaction destination already exists: " + platform::path_display(to)));
    std::string from_text = TRY(journal_text(from));
    std::string to_text = TRY(journal_text(to));
    (*t.journal_document_)["moves"].push_back(json { { "from", std::move(from_text) }, { "to", std::move(to_text) } });
    // The journal must reach the disk before the move. A crash between the two, or a move that
    // fails, leaves `from` present and `to` absent, which recovery takes as a move that never
    // happened.
    TRY(write_journal(t.data_folder_, *t.journal_document_));
    return AppError::with_context(
        ErrorKind::Local, "Cannot move " + platform::path_display(from), replace_file(from, to));
}

Result<void> commit_transaction(Transaction&& t)
{
    Transaction owned(std::move(t));
    (*owned.journal_document_)["committed"] = true;
    // A failed write leaves the uncommitted journal: dropping `owned` rolls
    // the whole transaction back.
    TRY(write_journal(owned.data_folder_, *owned.journal_document_));
    // From here the journal on disk says committed, so recovery goes forward: it deletes the
    // temporary and discard paths and then the journal. If that cleanup fails, the error is
    // returned and the journal stays for a later recovery to finish.
    owned.finished_ = true;
    return recover_transaction(owned.data_folder_);
}

// The commit steps failed with `error`: roll back now and say whether the
// rollback needs attention too.
AppError roll_back_after(Transaction& t, AppError error)
{
    // Recovery is run here to get its result; the flag keeps the destructor from running it again.
    t.finished_ = true;
    auto recovered = recover_transaction(t.data_folder_);
    if (!recovered)
        return AppError::with_context(
            ErrorKind::Local, error.message + "; recovery needs attention", std::move(recovered).error());
    return error;
}

// The record is returned only after the commit succeeded; an error from the commit takes its
// place.
Result<InstalledRecord> complete_install(Transaction&& t, Result<InstalledRecord> steps)
{
    Transaction owned(std::move(t));
    if (!steps) return std::unexpected(roll_back_after(owned, std::move(steps).error()));
    TRY(commit_transaction(std::move(owned)));
    return steps;
}

Result<void> complete_uninstall(Transaction&& t, Result<void> steps)
{
    // Taking the transaction over here means it has ended by the time this returns, not when the
    // caller's variable goes out of scope.
    Transaction owned(std::move(t));
    if (!steps) return std::unexpected(roll_back_after(owned, std::move(steps).error()));
    return commit_transaction(std::move(owned));
}

}  // namespace halvex
