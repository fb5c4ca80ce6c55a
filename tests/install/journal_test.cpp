/*
 * Drives the transaction layer beneath installs, where a journal in the data folder is written
 * ahead of each step so that an interrupted run can be rolled back or, once committed, finished.
 * Fixture performs one transaction with an install and an uninstall in it. The Transaction tests
 * complete it, drop it, make it fail and cut it at each change, with recovery itself cut as well.
 * The Recovery tests write journals by hand, or stop halfway, and check what recovery refuses,
 * undoes and deletes, and what a start of the program cleans out of the staging folder.
 */
#include "files/dirs.hpp"
#include "files/sibling_name.hpp"
#include "install/journal.hpp"
#include "install/recovery.hpp"
#include "local_state/receipts.hpp"
#include "local_state/registry.hpp"
#include "platform/fault_injection.hpp"
#include "platform/fs.hpp"
#include "platform/path_text.hpp"
#include "platform/system.hpp"
#include "services/services.hpp"
#include "support/child_process.hpp"
#include "support/platform_setup.hpp"
#include "support/temp_dir.hpp"
#include "support/tree_snapshot.hpp"
#include "text/base64.hpp"

#include <algorithm>
#include <gtest/gtest.h>
#include <limits>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>

namespace halvex {
namespace {

using nlohmann::json;
using test::describe_difference;
using test::snapshot_tree;
using test::Tree;

// Gives the UTF-8 form that the journal stores. Error messages use path_display instead, so
// expected JSON is built with this and expected messages are not.
std::string text(const std::filesystem::path& p)
{
    return *platform::path_to_utf8(p);
}

// An install of New over Old.clap and an uninstall of Gone.vst3 in one
// transaction: every kind of journal entry.
struct Fixture {
    test::TempDir root;
    std::filesystem::path data = root / "data";
    std::filesystem::path plugins = root / "plugins";
    std::filesystem::path clap = plugins / "Old.clap";
    std::filesystem::path vst3 = plugins / "Gone.vst3";
    // The three sibling names are made with the same last argument in each fixture, so they are
    // known before the steps run and equal from one run to the next.
    std::filesystem::path new_sibling = unique_sibling_name_at(clap, new_prefix, 100);
    std::filesystem::path backup = unique_sibling_name_at(clap, backup_prefix, 100);
    std::filesystem::path deleted = unique_sibling_name_at(vst3, delete_prefix, 100);

    // The name is the key, and the placed bundle is the clap whichever key is given; only the key
    // and the version set the records apart.
    InstalledRecord record(const char* key, const char* version)
    {
        InstalledRecord r;
        r.key = key;
        r.name = key;
        r.version = version;
        r.placed = { { clap, std::nullopt } };
        return r;
    }

    Fixture()
    {
        // The starting state has a bundle that is a folder and one that is a single file, so the
        // moves and deletions are tried on both.
        std::filesystem::create_directories(vst3 / "Contents");
        std::filesystem::create_directories(data);
        test::write_file(clap, "old clap");
        test::write_file(vst3 / "Contents" / "bin", "gone vst3");
        EXPECT_TRUE(write_installed_records(data, { record("old", "1"), record("gone", "1") }));
        // An existing receipt, so that rolling back has contents to restore and not just a file to
        // delete.
        test::write_file(data / "last-install.json", R"({"placed":[],"previousRegistry":[],"schema":1})");
    }

    Result<InstalledRecord> steps(Transaction& t)
    {
        // Journaled before the file exists. In the other order, a cut between the two would leave
        // a copy that no journal entry names and that recovery could not find.
        TRY(journal_mark_path(t, new_sibling, false));
        {
            // The inner block closes the file before it is moved below; Windows in general does
            // not let a file be renamed while it is open for writing.
            auto f = platform::File::open(new_sibling, platform::File::Mode::WriteTruncate);
            if (!f || !f->write_all("new clap")) return std::unexpected(AppError::local("copy failed"));
        }
        // The old bundle has to move away first, since journal_move refuses a destination that
        // exists. From here to the next move nothing is at the clap's path, and the journal alone
        // says where the old one went.
        TRY(journal_move(t, clap, backup));
        TRY(journal_move(t, new_sibling, clap));
        // With true the path is deleted once the transaction has committed; until then it holds
        // the only copy of the uninstalled bundle. With false, as above, it names a copy under
        // construction.
        TRY(journal_mark_path(t, deleted, true));
        TRY(journal_move(t, vst3, deleted));
        // One record replaces the two of the starting state: "old" at version 2, naming its
        // backup. That "gone" is no longer listed is its uninstall.
        InstalledRecord installed = record("old", "2");
        installed.placed[0].backup = backup;
        if (!write_last_install(data, installed.placed) || !write_installed_records(data, { installed }))
            return std::unexpected(AppError::local("records failed"));
        return installed;
    }

    Result<InstalledRecord> run()
    {
        // If the transaction cannot begin, TRY returns that error and no step runs. Otherwise the
        // outcome of the steps, good or bad, goes to complete_install, which takes over the
        // transaction and either commits or rolls back.
        auto t = TRY(begin_transaction(data));
        auto result = steps(t);
        return complete_install(std::move(t), std::move(result));
    }

    // No bundle is ever lost: each old one is in its place or its sibling,
    // except an uninstalled one once the transaction has committed.
    void expect_nothing_lost()
    {
        // Compares the content as well as the presence, because after the second move the clap's
        // path exists again but holds "new clap".
        bool clap_kept = (test::present(clap) && test::read_file(clap) == "old clap")
            || (test::present(backup) && test::read_file(backup) == "old clap");
        EXPECT_TRUE(clap_kept);
        auto journal = data / "pending-mutation.json";
        // The absence of the journal counts as committed and is tested first, so no missing file
        // is read. A journal that is there has to parse, which means that no cut may leave half of
        // one on disk.
        bool committed = !test::present(journal) || json::parse(test::read_file(journal))["committed"] == true;
        // Looks for the file inside the bundle, so a folder that is there but emptied does not
        // count as kept.
        bool vst3_kept = test::present(vst3 / "Contents" / "bin") || test::present(deleted / "Contents" / "bin");
        EXPECT_TRUE(vst3_kept || committed);
    }
};

TEST(Transaction, CompletedInstallLeavesTheNewStateAndNoJournal)
{
    Fixture f;
    auto r = f.run();
    ASSERT_TRUE(r) << r.error().message;
    EXPECT_EQ(r->version, "2");
    EXPECT_EQ(test::read_file(f.clap), "new clap");
    EXPECT_EQ(test::read_file(f.backup), "old clap");  // backups of an install stay
    EXPECT_FALSE(test::present(f.vst3));
    // The uninstalled bundle was only moved aside by the steps; its deletion is part of completing
    // the transaction.
    EXPECT_FALSE(test::present(f.deleted));
    EXPECT_FALSE(test::present(f.new_sibling));
    EXPECT_FALSE(test::present(f.data / "pending-mutation.json"));
    EXPECT_EQ(read_installed_records(f.data)->size(), 1u);
}

TEST(Transaction, JournalIsWrittenBeforeEachStepInSortedCompactForm)
{
    Fixture f;
    // Beginning already writes a journal, before there is a step to record, because the contents
    // of the record files must be saved before anything can change them.
    auto t = begin_transaction(f.data);
    ASSERT_TRUE(t);
    auto on_disk = [&] { return test::read_file(f.data / "pending-mutation.json"); };
    auto first = on_disk();
    EXPECT_TRUE(first.starts_with(R"({"before":{"installed.json":")")) << first;
    // The expected text starts after the saved contents, whose base64 depends on the records. The
    // keys are in sorted order without spaces, and no "sideFolders" key is written when no folder
    // was named.
    EXPECT_NE(first.find(R"("committed":false,"discard":[],"moves":[],"schema":1,"temporary":[]})"), std::string::npos);
    // The whole file is saved, byte for byte, so a rollback does not depend on being able to read
    // the records.
    EXPECT_EQ(
        json::parse(first)["before"]["installed.json"], base64_encode(test::read_file(f.data / "installed.json")));

    ASSERT_TRUE(journal_move(*t, f.clap, f.backup));
    auto moves = json::parse(on_disk())["moves"];
    ASSERT_EQ(moves.size(), 1u);
    EXPECT_EQ(moves[0], (json { { "from", text(f.clap) }, { "to", text(f.backup) } }));

    // The destination is checked before the journal is written, so a refused move leaves no entry
    // that recovery would have to make sense of.
    auto exists = journal_move(*t, f.vst3, f.backup);
    ASSERT_FALSE(exists);
    EXPECT_EQ(exists.error().message, "Transaction destination already exists: " + platform::path_display(f.backup));
    EXPECT_EQ(json::parse(on_disk())["moves"].size(), 1u);  // nothing recorded

    // Here the destination is free and the source is missing, so the failure comes from the move
    // itself, after its entry was written. The count of two shows that order.
    auto missing = journal_move(*t, f.plugins / "Nope.clap", f.plugins / "Nope.clap.x");
    ASSERT_FALSE(missing);
    EXPECT_TRUE(
        missing.error().message.starts_with("Cannot move " + platform::path_display(f.plugins / "Nope.clap") + ": "));
    EXPECT_EQ(json::parse(on_disk())["moves"].size(), 2u);  // kept, dropped by recovery
}

TEST(Transaction, DroppingAnUnfinishedTransactionRollsBack)
{
    Fixture f;
    auto before = snapshot_tree(f.root.path());
    {
        auto t = begin_transaction(f.data);
        ASSERT_TRUE(t);
        // The steps succeed in full, records included. Nothing has committed them, so the end of
        // the block undoes them all the same.
        ASSERT_TRUE(f.steps(*t));
    }
    // The tree includes the data folder, so installed.json and last-install.json have to be back
    // at their old contents and the journal has to be gone.
    EXPECT_EQ(snapshot_tree(f.root.path()), before);
}

TEST(Transaction, FailedStepsRollBackAndKeepTheirError)
{
    Fixture f;
    auto before = snapshot_tree(f.root.path());
    auto t = begin_transaction(f.data);
    ASSERT_TRUE(t);
    ASSERT_TRUE(journal_move(*t, f.clap, f.backup));
    // A failed outcome makes complete_install roll back. As long as the rollback works, the caller
    // gets the original error back without additions.
    auto r = complete_install(std::move(*t), std::unexpected(AppError::local("Copy failed.")));
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message, "Copy failed.");
    EXPECT_EQ(snapshot_tree(f.root.path()), before);
}

TEST(Transaction, ARollbackThatFailsToo)
{
    Fixture f;
    auto t = begin_transaction(f.data);
    ASSERT_TRUE(t);
    ASSERT_TRUE(journal_move(*t, f.clap, f.backup));
    // With the backup in place and a new file at the old path, moving back would overwrite one of
    // the two. Recovery cannot tell which one matters and leaves both.
    test::write_file(f.clap, "someone put a file back");  // both ends present now
    auto r = complete_install(std::move(*t), std::unexpected(AppError::local("Copy failed.")));
    ASSERT_FALSE(r);
    // The first failure comes first and the reason the rollback stopped is added after it, so
    // neither hides the other.
    EXPECT_EQ(r.error().message,
        "Copy failed.; recovery needs attention: Ambiguous interrupted move " + platform::path_display(f.clap)
            + ". Preserve these files and retry recovery.");
    // The journal has to outlive a failed rollback, since it is what a later attempt works from.
    EXPECT_TRUE(test::present(f.data / "pending-mutation.json"));
}

TEST(Transaction, AFailedCommitWriteRollsEverythingBack)
{
    Fixture f;
    auto before = snapshot_tree(f.root.path());
    auto t = begin_transaction(f.data);
    ASSERT_TRUE(t);
    // Runs before the fault is armed, so the first change that is counted is the one that marks
    // the transaction as committed.
    auto result = f.steps(*t);
    ASSERT_TRUE(result);
    Result<InstalledRecord> r;
    {
        fault::Scope scope;
        // Only this one change fails; those after it go through, which lets the rollback do its
        // own work. The moves and records are complete by now but uncommitted, so they are undone.
        fault::arm_fail_nth(1, io_error(IoErrorKind::Other, "disk full"));  // the commit's journal write
        r = complete_install(std::move(*t), std::move(result));
    }
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message,
        "Cannot save transaction: " + platform::path_display(f.data / "pending-mutation.json") + ": disk full");
    EXPECT_EQ(snapshot_tree(f.root.path()), before);
}

// Cuts the transaction at every change it makes, and its recovery at every
// change of its own, and checks that recovery always ends at the old or the
// new state. Under Wine, where each file operation is a round trip to the wine
// server, recovery is cut only after the crash points whose recovery makes a
// number of changes not seen before: each shape of recovery once.
TEST(Transaction, CrashAtEveryStepRecoversToBeforeOrAfter)
{
    fault::SkipFlushes no_flushes;  // a simulated crash loses no written data
    const bool every_cut = !test::running_under_wine();
    // How many changes recovery made after the crash points seen so far. Two crash points with the
    // same number are taken to have the same shape of recovery.
    std::set<std::uint64_t> recovery_lengths;
    Tree before, after;
    {
        Fixture f;
        before = snapshot_tree(f.root.path());
        ASSERT_TRUE(f.run());
        after = snapshot_tree(f.root.path());
    }
    // If both states were equal, the checks for "one or the other" below would pass without
    // proving anything.
    ASSERT_NE(before, after);
    int crash_points = 0;
    for (std::uint64_t n = 1;; ++n) {
        bool crashed;
        std::uint64_t length;  // of the recovery after this crash, in changes
        {
            // The block ends this fixture before the second sweep builds its own.
            Fixture f;
            {
                fault::Scope scope;
                fault::arm_crash_from(n);
                (void)f.run();
                crashed = fault::crashed();
            }
            if (!crashed) {
                EXPECT_EQ(snapshot_tree(f.root.path()), after);
                break;
            }
            ++crash_points;
            // Checked between the crash and recovery, because a user may look at the folders, or
            // never start the program again, at that very moment.
            f.expect_nothing_lost();
            Result<void> recovered;
            {
                fault::Scope scope;
                fault::arm_crash_from(std::numeric_limits<std::uint64_t>::max());  // counts, never cuts
                // Run without a cut here. Its result and its number of changes are both needed
                // after the scope, and the count has to be read before the scope ends.
                recovered = recover_transaction(f.data);
                length = fault::mutating_calls();
            }
            ASSERT_TRUE(recovered) << "crash at " << n << ": " << recovered.error().message;
            auto state = snapshot_tree(f.root.path());
            EXPECT_TRUE(state == before || state == after) << "crash at " << n << describe_difference(state, before);
        }
        // The insert comes first in the condition so that it happens on each platform. Off Wine
        // every_cut is true and no crash point is skipped; under Wine a length already in the set
        // moves on to the next n.
        if (!recovery_lengths.insert(length).second && !every_cut) continue;
        // The same crash, then recovery itself cut at each of its changes.
        for (std::uint64_t m = 1;; ++m) {
            Fixture f;
            {
                fault::Scope scope;
                fault::arm_crash_from(n);
                (void)f.run();
            }
            bool recovery_crashed;
            {
                fault::Scope scope;
                fault::arm_crash_from(m);
                (void)recover_transaction(f.data);
                recovery_crashed = fault::crashed();
            }
            // Recovery that is itself interrupted must not lose a bundle either, so the same rule
            // is checked again before the second attempt.
            f.expect_nothing_lost();
            // The second attempt has to finish from whatever the first one left, which is why
            // recovery must be repeatable at each of its steps.
            auto recovered = recover_transaction(f.data);
            ASSERT_TRUE(recovered) << "crash at " << n << ", recovery cut at " << m << ": "
                                   << recovered.error().message;
            auto state = snapshot_tree(f.root.path());
            EXPECT_TRUE(state == before || state == after) << "crash at " << n << ", recovery cut at " << m;
            if (!recovery_crashed) break;
        }
    }
    EXPECT_GT(crash_points, 20);  // the sweep reached the record writes and the commit
}

// Journal fixtures that recovery must refuse before touching anything.
struct JournalCase {
    const char* name;
    // Changes one thing in an otherwise valid journal, so the refusal can be put down to that
    // change.
    std::function<void(json&)> edit;
    std::string message;  // empty: only the prefix below is checked
    const char* prefix = nullptr;
};

TEST(Recovery, RefusedJournalsChangeNothing)
{
    Fixture f;
    ASSERT_TRUE(std::filesystem::copy_file(f.clap, f.backup));  // a done move: both ends present
    // Now only the backup exists, as after a finished move. Had recovery acted on the journal, it
    // would move the file back, and the tree would show it.
    std::filesystem::remove(f.clap);
    // Null snapshots say that the record files did not exist before, so a rollback would delete
    // the ones the fixture wrote. That makes this journal sensitive: acting on it even partly
    // changes the tree.
    json valid { { "before", { { "installed.json", nullptr }, { "last-install.json", nullptr } } },
        { "committed", false }, { "discard", json::array() },
        { "moves", json::array({ json { { "from", text(f.clap) }, { "to", text(f.backup) } } }) }, { "schema", 1 },
        { "temporary", json::array() } };
    // Each names the journal and what is wrong with it.
    const std::string file = platform::path_display(f.data / "pending-mutation.json");
    // These three build the expected texts. A bad structure, a bad path and a bad snapshot each
    // have their own wording, and only the first one says outright that no changes were made.
    auto invalid = [&](const char* what) {
        return "Invalid transaction journal: " + file + ": " + what + "; no changes were made.";
    };
    auto bad_path = [&](const char* where) {
        return "Invalid transaction path: " + file + ": " + where
            + " is not an absolute path; recovery needs attention.";
    };
    auto snapshot = [&](const char* what) { return "Invalid metadata snapshot: " + file + ": " + what; };
    // "schema" must be the integer 1: the library finds 1.0 equal to 1, so comparing values alone
    // would let it through. In "Zh==" the second symbol has bits set beyond the single byte it
    // encodes; the canonical form is "Zg==". The decoder reports a symbol by its character code,
    // so 104 is "h" and 33 is "!".
    const JournalCase cases[] = {
        { "schema 2", [](json& j) { j["schema"] = 2; }, invalid("\"schema\" is missing or not 1") },
        { "schema 1.0", [](json& j) { j["schema"] = 1.0; }, invalid("\"schema\" is missing or not 1") },
        { "schema -1", [](json& j) { j["schema"] = -1; }, invalid("\"schema\" is missing or not 1") },
        { "committed a string", [](json& j) { j["committed"] = "false"; },
            invalid("\"committed\" is missing or not true or false") },
        { "moves missing", [](json& j) { j.erase("moves"); }, invalid("\"moves\" is missing or not an array") },
        { "discard an object", [](json& j) { j["discard"] = json::object(); },
            invalid("\"discard\" is missing or not an array") },
        { "before an array", [](json& j) { j["before"] = json::array(); },
            invalid("\"before\" is missing or not an object") },
        { "side folders an object", [](json& j) { j["sideFolders"] = json::object(); },
            invalid("\"sideFolders\" is not an array") },
        { "not an object", [](json& j) { j = json::array(); }, invalid("it is not an object") },
        { "snapshot missing", [](json& j) { j["before"].erase("last-install.json"); },
            "Missing transaction metadata: " + file + ": \"before\" has no \"last-install.json\"" },
        { "snapshot a number", [](json& j) { j["before"]["installed.json"] = 5; },
            snapshot("\"installed.json\" is neither null nor a string") },
        { "non-canonical base64", [](json& j) { j["before"]["installed.json"] = "Zh=="; },
            snapshot("\"installed.json\" is not valid base64: Invalid last symbol 104, offset 1.") },
        { "unpadded base64", [](json& j) { j["before"]["last-install.json"] = "Zg"; },
            snapshot("\"last-install.json\" is not valid base64: Invalid input length.") },
        { "a stray symbol", [](json& j) { j["before"]["installed.json"] = "!!!!"; },
            snapshot("\"installed.json\" is not valid base64: Invalid symbol 33, offset 0.") },
        { "relative to",
            [&](json& j) {
                // The valid journal already has an entry at index 0, so the bad one is reported as
                // moves[1]. The absolute "from" shows that each end is checked separately.
                j["moves"].push_back(json { { "from", text(f.clap) }, { "to", "Old.clap.bak" } });
            },
            bad_path("moves[1].to") },
        { "move not an object", [](json& j) { j["moves"].push_back(7); }, bad_path("moves[1].from") },
        { "relative temporary", [](json& j) { j["temporary"].push_back("x.halvex-new-1"); }, bad_path("temporary[0]") },
        { "numeric discard", [](json& j) { j["discard"].push_back(3); }, bad_path("discard[0]") },
        { "relative side folder", [](json& j) { j["sideFolders"] = json::array({ "Foo 1.0" }); },
            bad_path("sideFolders[0]") },
    };
    for (const auto& c : cases) {
        json journal = valid;
        c.edit(journal);
        test::write_file(f.data / "pending-mutation.json", journal.dump());
        // Taken after the journal is written, so the journal itself has to survive the refusal
        // unchanged too.
        auto before = snapshot_tree(f.root.path());
        auto r = recover_transaction(f.data);
        ASSERT_FALSE(r) << c.name;
        EXPECT_EQ(r.error().message, c.message) << c.name;
        EXPECT_EQ(r.error().kind, ErrorKind::Local);
        EXPECT_EQ(snapshot_tree(f.root.path()), before) << c.name;
    }
    // Cut off in the middle, so the parser fails. Its own words are not compared; the longer
    // message only shows that they were passed on.
    test::write_file(f.data / "pending-mutation.json", "{\"schema\":");
    auto r = recover_transaction(f.data);
    ASSERT_FALSE(r);
    EXPECT_TRUE(r.error().message.starts_with("Invalid transaction journal: " + file + ": ")) << r.error().message;
    EXPECT_GT(r.error().message.size(), ("Invalid transaction journal: " + file + ": ").size());
    std::filesystem::remove(f.data / "pending-mutation.json");
    // Something is at the journal's path but cannot be read as a file. That must not be taken for
    // "no journal", and it gets a different message from one that is read and found invalid.
    std::filesystem::create_directory(f.data / "pending-mutation.json");
    r = recover_transaction(f.data);
    ASSERT_FALSE(r);
    EXPECT_TRUE(r.error().message.starts_with("Cannot read transaction: " + file + ": ")) << r.error().message;
}

// The folders a transaction names to remove when empty go at the end of its
// recovery, rolled back or completed; a folder that still holds something,
// or one the journal does not name, stays.
TEST(Recovery, NamedSideFoldersGoWhenEmpty)
{
    // The same journal is run once as rolled back and once as completed, because the folders are
    // removed in both directions.
    for (bool committed : { false, true }) {
        Fixture f;
        auto emptied = f.plugins / "Foo 2.0";
        auto in_use = f.plugins / "Bar 2.0";
        auto unnamed = f.plugins / "Baz 2.0";
        std::filesystem::create_directories(emptied);
        std::filesystem::create_directories(unnamed);
        std::filesystem::create_directories(in_use);
        test::write_file(in_use / "foreign.txt", "mine");
        // The third folder named was never created. Recovery still has to succeed, as an earlier
        // attempt may have removed it already.
        json journal { { "before", { { "installed.json", nullptr }, { "last-install.json", nullptr } } },
            { "committed", committed }, { "discard", json::array() }, { "moves", json::array() }, { "schema", 1 },
            { "sideFolders", json::array({ text(emptied), text(in_use), text(f.plugins / "Gone 2.0") }) },
            { "temporary", json::array() } };
        test::write_file(f.data / "pending-mutation.json", journal.dump());
        auto r = recover_transaction(f.data);
        ASSERT_TRUE(r) << r.error().message;
        EXPECT_FALSE(test::present(emptied)) << committed;
        EXPECT_EQ(test::read_file(in_use / "foreign.txt"), "mine");
        // It is just as empty as the first folder, so being empty is not enough: the journal has
        // to name it.
        EXPECT_TRUE(test::present(unnamed));
        EXPECT_FALSE(test::present(f.data / "pending-mutation.json"));
    }
}

TEST(Recovery, NoJournalIsNothingToDo)
{
    Fixture f;
    auto before = snapshot_tree(f.root.path());
    // Success, not an error, so that recovery can be run without first looking for a journal.
    EXPECT_TRUE(recover_transaction(f.data));
    EXPECT_EQ(snapshot_tree(f.root.path()), before);
}

TEST(Recovery, AmbiguousMovesStopAndStayInTheJournal)
{
    Fixture f;
    test::write_file(f.backup, "copy");  // both ends present
    // Both moves are ambiguous, in different ways: both ends of the first exist and neither end of
    // the second does. Moves are undone from the last, so the second is the one that is reported.
    json journal { { "before", { { "installed.json", nullptr }, { "last-install.json", nullptr } } },
        { "committed", false }, { "discard", json::array() },
        { "moves",
            json::array({ json { { "from", text(f.clap) }, { "to", text(f.backup) } },
                json { { "from", text(f.plugins / "A") }, { "to", text(f.plugins / "B") } } }) },
        { "schema", 1 }, { "temporary", json::array() } };
    test::write_file(f.data / "pending-mutation.json", journal.dump());
    // The second run has to give the same answer, which shows that the first one left the files
    // and the journal as they were.
    for (int run = 0; run < 2; ++run) {
        auto r = recover_transaction(f.data);
        ASSERT_FALSE(r);
        // Neither end of the last move exists and it is no temporary: ambiguous too.
        EXPECT_EQ(r.error().message,
            "Ambiguous interrupted move " + platform::path_display(f.plugins / "A")
                + ". Preserve these files and retry recovery.");
        EXPECT_EQ(json::parse(test::read_file(f.data / "pending-mutation.json"))["moves"].size(), 2u);
    }
    // With the last move taken out, recovery reaches the remaining one and stops there for the
    // opposite reason.
    journal["moves"].erase(1);
    test::write_file(f.data / "pending-mutation.json", journal.dump());
    auto r = recover_transaction(f.data);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message,
        "Ambiguous interrupted move " + platform::path_display(f.clap) + ". Preserve these files and retry recovery.");
    EXPECT_EQ(json::parse(test::read_file(f.data / "pending-mutation.json"))["moves"].size(), 1u);
}

TEST(Recovery, TwoMovesAreUndoneLastFirstWithTheJournalRewrittenAfterEach)
{
    Fixture f;
    auto before = snapshot_tree(f.root.path());
    auto t = begin_transaction(f.data);
    ASSERT_TRUE(t);
    // Carries out the install half by hand: a marked copy, the old bundle moved aside, the copy
    // moved in. The second move has to be undone first, since until then its file occupies the
    // path the old bundle goes back to.
    ASSERT_TRUE(journal_mark_path(*t, f.new_sibling, false));
    test::write_file(f.new_sibling, "new clap");
    ASSERT_TRUE(journal_move(*t, f.clap, f.backup));
    ASSERT_TRUE(journal_move(*t, f.new_sibling, f.clap));
    // Both files are emptied so that the final comparison also covers their return to the saved
    // contents.
    ASSERT_TRUE(write_installed_records(f.data, {}));
    ASSERT_TRUE(write_last_install(f.data, {}));
    auto journal = f.data / "pending-mutation.json";
    // Stop recovery at its second move back: the first undo and the journal
    // rewrite that followed it are on disk.
    {
        fault::Scope scope;
        // The sixth change that recovery makes is its second move back. The number includes the
        // first move back and the changes of the journal rewrite, so it shifts if either takes
        // more or fewer.
        fault::arm_fail_nth(6, io_error(IoErrorKind::Other, "stopped"));
        auto r = recover_transaction(f.data);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().message,
            "Recovery failed: cannot move " + platform::path_display(f.backup) + " back to "
                + platform::path_display(f.clap) + ": stopped");
    }
    auto moves = json::parse(test::read_file(journal))["moves"];
    // The undone move is gone from the journal and the pending one remains. Without the rewrite,
    // the next attempt would try to undo the finished move again.
    ASSERT_EQ(moves.size(), 1u);
    EXPECT_EQ(moves[0]["from"], text(f.clap));
    EXPECT_EQ(test::read_file(f.new_sibling), "new clap");  // second move undone
    EXPECT_FALSE(test::present(f.clap));
    ASSERT_TRUE(recover_transaction(f.data));  // the next attempt finishes the rest
    EXPECT_EQ(snapshot_tree(f.root.path()), before);
}

TEST(Recovery, CommittedJournalDeletesTemporariesAndDiscardsOnly)
{
    Fixture f;
    test::write_file(f.new_sibling, "leftover copy");
    // Puts the files where a finished uninstall leaves them before its cleanup: the bundle under
    // its sibling name and nothing at its own path.
    std::filesystem::rename(f.vst3, f.deleted);
    auto installed = test::read_file(f.data / "installed.json");
    // Committed with null snapshots: if recovery applied them, the record files would vanish. The
    // second discard does not exist, which stands for a cleanup that was cut after deleting it.
    json journal { { "before", { { "installed.json", nullptr }, { "last-install.json", nullptr } } },
        { "committed", true }, { "discard", json::array({ text(f.deleted), text(f.plugins / "already-gone") }) },
        { "moves", json::array({ json { { "from", text(f.vst3) }, { "to", text(f.deleted) } } }) }, { "schema", 1 },
        { "temporary", json::array({ text(f.new_sibling) }) } };
    test::write_file(f.data / "pending-mutation.json", journal.dump());
    ASSERT_TRUE(recover_transaction(f.data));
    EXPECT_FALSE(test::present(f.new_sibling));
    EXPECT_FALSE(test::present(f.deleted));
    EXPECT_FALSE(test::present(f.vst3));  // moves stay as they are
    EXPECT_EQ(test::read_file(f.data / "installed.json"), installed);  // snapshots only roll back
    EXPECT_TRUE(test::present(f.data / "last-install.json"));
    EXPECT_FALSE(test::present(f.data / "pending-mutation.json"));
}

TEST(Recovery, NullSnapshotDeletesAFileWrittenDuringTheTransaction)
{
    test::TempDir dir;
    auto t = begin_transaction(dir.path());
    ASSERT_TRUE(t);
    // Neither file existed when the transaction began, so each was saved as null and not as empty
    // contents. Abandoning must therefore delete them; writing back an empty file would not
    // restore the earlier state.
    ASSERT_TRUE(write_installed_records(dir.path(), {}));
    ASSERT_TRUE(write_last_install(dir.path(), {}));
    abandon_transaction(*t);
    EXPECT_FALSE(test::present(dir / "installed.json"));
    EXPECT_FALSE(test::present(dir / "last-install.json"));
    EXPECT_FALSE(test::present(dir / "pending-mutation.json"));
}

TEST(Recovery, AtStartupUnderAnotherProcessesLockIsBusy)
{
    test::TempDir dir;
    auto program = test::helper_program("lock_holder");
    auto services = services_new({}, dir.path(), nullptr, nullptr);
    {
        test::ChildProcess holder(program, { text(dir.path()) });
        // Waits for the helper to report the lock as held. Without this wait, recovery might get
        // in first and succeed.
        ASSERT_EQ(holder.read_line(), "held");
        auto r = recover_at_startup(*services);
        ASSERT_FALSE(r);
        // Callers can tell a busy lock by this code and need not look at the message.
        EXPECT_EQ(r.error().code, "mutation_busy");
    }
    // The helper is gone at the end of the block and its lock with it, so the same call now
    // succeeds.
    EXPECT_TRUE(recover_at_startup(*services));
    // Valid JSON that is no list of records. There is no journal to recover, so the error shows
    // that startup reads the records as well.
    test::write_file(dir / "installed.json", "{}");
    auto r = recover_at_startup(*services);
    ASSERT_FALSE(r);
    EXPECT_TRUE(r.error().message.starts_with("Installation records could not be read: "));
}

// The id of a process that has ended (on Windows the id stays taken, and
// the process gone, while `ended` lives).
std::uint32_t ended_process(std::optional<test::ChildProcess>& ended, const std::filesystem::path& folder)
{
    // The process is kept in the caller's optional, so that the caller decides how long its id
    // stays reserved. The folder gives the helper something to lock and should not be the one
    // under test.
    ended.emplace(test::helper_program("lock_holder"), std::vector<std::string> { text(folder) });
    // Makes sure that the process was really running before it is killed.
    EXPECT_EQ(ended->read_line(), "held");
    ended->kill();
    return ended->pid();
}

// What a download or a staging cut short by a crash leaves in the staging
// folder goes at the next start: named with the id of a process that has
// ended, with the id of this process (an earlier one had it: nothing of this
// process has begun), or, from an older version, with no id at all. The
// verified cache, installer copies and anything else stay.
TEST(Recovery, AtStartupPartialDownloadsAndStageFoldersLeftBehindGo)
{
    // The helper locks the second folder, so the recovery of the first one never meets that lock.
    test::TempDir dir, elsewhere;
    std::optional<test::ChildProcess> ended;
    const std::string dead = std::to_string(ended_process(ended, elsewhere.path()));
    const std::string self = std::to_string(platform::process_id());
    auto services = services_new({}, dir.path(), nullptr, nullptr);
    const auto staging = dir / "staging";
    ASSERT_TRUE(create_dir_with_existing_ancestor(staging));
    for (const auto& pid : { dead, self })
        test::write_file(staging / ("halvex-dl-" + pid + "-1767225600000000000-7.part"), "cut short");
    test::write_file(staging / "halvex-dl-notes.part", "no id");
    // One name without an id, one with the dead id, one with it in two places, and one with this
    // process's own id. Each folder is given contents, so removing it has to work on a full
    // folder.
    for (const auto& name :
        std::vector<std::string> { "stage-0123abcd-1767225600000", "stage-0123abcd-" + dead + "-1767225600001",
            "stage-0123abcd-" + dead + "-3-" + dead + "-1767225600002", "stage-0123abcd-" + self + "-1767225600003" }) {
        ASSERT_TRUE(create_dir_with_existing_ancestor(staging / name / "Foo.vst3" / "Contents"));
        test::write_file(staging / name / "Foo.vst3" / "Contents" / "bin", "x");
    }
    // Near misses on purpose: the right prefix with another extension, the right extension with
    // another prefix, and a cached file that has the dead id in its name. The whole pattern of a
    // name has to fit, not a part of it.
    const std::vector<std::string> kept = { "0123abcd.bin", "0123abcd-" + dead + ".bin",
        "halvex-manager-update-1767225600000.exe", "halvex-dl-notes.txt", "stage-notes.txt", "other.part" };
    for (const auto& name : kept)
        test::write_file(staging / name, "kept");
    ASSERT_TRUE(recover_at_startup(*services));
    auto expected = kept;
    std::sort(expected.begin(), expected.end());
    // An exact comparison, so it fails both when a leftover stays and when a kept file goes.
    EXPECT_EQ(test::folder_names(staging), expected);
    // No staging folder at all is nothing to do.
    std::filesystem::remove_all(staging);
    EXPECT_TRUE(recover_at_startup(*services));
}

// A running copy of the program downloads and stages without the lock (its
// search for an existing installation, its own update): another copy
// starting meanwhile leaves its partial download and stage folders alone,
// and removes them once that process has ended.
TEST(Recovery, AtStartupWhatARunningProcessWorksOnStays)
{
    test::TempDir dir, elsewhere;
    auto services = services_new({}, dir.path(), nullptr, nullptr);
    const auto staging = dir / "staging";
    ASSERT_TRUE(create_dir_with_existing_ancestor(staging));
    // A live process whose id goes into the names below. It does none of the work itself; the
    // files are made by the test.
    test::ChildProcess running(test::helper_program("lock_holder"), { text(elsewhere.path()) });
    ASSERT_EQ(running.read_line(), "held");
    const std::string pid = std::to_string(running.pid());
    // The same forms of name that are removed for a dead process, including the one with the id
    // twice. Only whether the process lives differs.
    const std::vector<std::string> its = { "halvex-dl-" + pid + "-1767225600000000000-7.part",
        "stage-0123abcd-" + pid + "-1767225600000", "stage-0123abcd-" + pid + "-3-" + pid + "-1767225600001" };
    test::write_file(staging / its[0], "downloading");
    ASSERT_TRUE(create_dir_with_existing_ancestor(staging / its[1] / "Foo.vst3"));
    ASSERT_TRUE(create_dir_with_existing_ancestor(staging / its[2]));
    ASSERT_TRUE(recover_at_startup(*services));
    auto expected = its;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(test::folder_names(staging), expected);

    // Nothing in the folder changes here, so the removal that follows is due to the end of the
    // process alone.
    running.kill();
    ASSERT_TRUE(recover_at_startup(*services));
    EXPECT_EQ(test::folder_names(staging), std::vector<std::string> {});
}

}  // namespace
}  // namespace halvex
