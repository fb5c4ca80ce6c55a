#pragma once
// Install and uninstall transactions and their journal "pending-mutation.json":
// snapshots of both record files, every move in the order made, and the paths
// to delete on rollback or completion. Callers hold the MutationLock.

#include "base/error.hpp"
#include "local_state/installed_record.hpp"

#include <filesystem>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <vector>

namespace halvex {

class Services;

class Transaction {
public:
    Transaction(Transaction&& other) noexcept;
    Transaction& operator=(Transaction&& other) noexcept;
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    // Dropping an unfinished transaction rolls it back (abandon_transaction).
    ~Transaction();

    const std::filesystem::path& data_folder() const { return data_folder_; }

private:
    Transaction(std::filesystem::path data_folder, nlohmann::json document);

    friend Result<Transaction> begin_transaction(const std::filesystem::path& data_folder);
    friend Result<void> journal_mark_path(Transaction& t, const std::filesystem::path& path, bool discard);
    friend Result<void> journal_mark_side_folders(Transaction& t, const std::vector<std::filesystem::path>& folders);
    friend Result<void> journal_move(
        Transaction& t, const std::filesystem::path& from, const std::filesystem::path& to);
    friend Result<void> commit_transaction(Transaction&& t);
    friend void abandon_transaction(Transaction& t);
    friend AppError roll_back_after(Transaction& t, AppError error);

    std::filesystem::path data_folder_;
    std::unique_ptr<nlohmann::json> journal_document_;  // held apart, so this header needs no parser
    bool finished_ = false;
};

Result<Transaction> begin_transaction(const std::filesystem::path& data_folder);
// Appends to `discard` (deleted only on completion) or `temporary` (deleted on
// rollback and on completion) and rewrites the journal; touches nothing else.
Result<void> journal_mark_path(Transaction& t, const std::filesystem::path& path, bool discard);
// Appends to `sideFolders`, the "{name} {version}" folders that recovery
// removes at its end when they are empty, whether it rolls back (an install
// made them) or completes (an uninstall emptied them); rewrites the journal
// once. Journals without the key name none.
Result<void> journal_mark_side_folders(Transaction& t, const std::vector<std::filesystem::path>& folders);
// Records the move, rewrites the journal, then moves.
Result<void> journal_move(Transaction& t, const std::filesystem::path& from, const std::filesystem::path& to);
Result<void> commit_transaction(Transaction&& t);
// Rolls an unfinished transaction back, reporting nothing.
void abandon_transaction(Transaction& t);

Result<void> write_journal(const std::filesystem::path& data_folder, const nlohmann::json& document);

// Finishes the commit steps of an install or uninstall: commits after
// success, rolls back after failure.
Result<InstalledRecord> complete_install(Transaction&& t, Result<InstalledRecord> steps);
Result<void> complete_uninstall(Transaction&& t, Result<void> steps);

}  // namespace halvex
