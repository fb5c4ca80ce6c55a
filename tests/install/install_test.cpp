/*
 * Installs, updates and uninstalls one made-up product in real folders under a temporary root,
 * then compares the files, the records and the error texts. Fixture owns the folders, settings and
 * services, and its stager builds a release on disk in place of a download, writing the version
 * into each bundle so that a later read shows which copy sits at a path. The later tests inject
 * faults into platform calls: one helper cuts an operation at change after change and runs
 * recovery, another checks what a single failed call reports. Faults are armed inside a scope,
 * with setup and checks outside it.
 */
#include "files/sibling_name.hpp"
#include "install/install.hpp"
#include "install/install_as_shown.hpp"
#include "install/recovery.hpp"
#include "install/targets.hpp"
#include "install/uninstall.hpp"
#include "local_state/registry.hpp"
#include "platform/fault_injection.hpp"
#include "platform/path_text.hpp"
#include "services/services.hpp"
#include "support/platform_setup.hpp"
#include "support/temp_dir.hpp"
#include "support/tree_snapshot.hpp"

#include <functional>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace halvex {
namespace {

// Sets just the key and the display name. The key comes back as the record's key; the name becomes
// the record's name and the first half of a side folder such as "Foo Synth 2.0".
CatalogEntry product(std::string key, std::string name)
{
    CatalogEntry entry;
    entry.key = std::move(key);
    entry.display_name = std::move(name);
    return entry;
}

// The build is empty unless given, and the channel is "stable" for each release made here. An
// empty URL is a valid argument: it stands for a version that can no longer be downloaded.
Release release(std::string url, std::string version, std::string build = {})
{
    Release r;
    r.url = std::move(url);
    r.version = std::move(version);
    r.build = std::move(build);
    r.channel = "stable";
    return r;
}

// Plug-in folders, a data folder, and a release whose stage is made afresh
// for each install (the install removes it).
struct Fixture {
    // Declared first because the paths below are built from it in declaration order, and because
    // members are destroyed in reverse, so the services go before the folder they work in.
    test::TempDir root;
    std::filesystem::path data = root / "data";
    std::filesystem::path clap = root / "clap";
    std::filesystem::path vst3 = root / "vst3";
    std::shared_ptr<Services> services;
    // What the next stage will contain. The text file matches no plug-in format, so an install of
    // this list places two bundles, not three. Tests assign a new list before an install to change
    // what it finds.
    std::vector<std::string> stage_names = { "Foo.clap", "Foo.vst3", "readme.txt" };
    // Counts the calls of the stager, and so doubles as proof of whether an install got as far as
    // fetching: a refusal before the download leaves it unchanged.
    int stages = 0;
    // Set on each call of the stager, so it is empty until a fetch has happened. Messages and
    // checks that name the stage must read it after the install.
    std::filesystem::path last_stage;

    Fixture()
    {
        // Creates the data folder alone. The two plug-in folders are left for the install to make,
        // which lets tests see from a missing folder that a refusal came before any placing.
        std::filesystem::create_directories(data);
        services = services_new({}, data, nullptr, nullptr);
        Settings s;
        // Each format takes a folder and whether it is turned on. The folders given here are where
        // the tests expect the bundles, with vst3_auto off.
        s.clap = { clap, true };
        s.vst3 = { vst3, true };
        s.vst3_auto = false;
        services->replace_settings(s);
    }

    // The returned function keeps a pointer to this fixture and reads stage_names when it is
    // called, not when it is made. The fixture must outlive it, and a list changed in between
    // takes effect.
    FetchAndStageRelease stager()
    {
        return [this](const Release& release) -> Result<StagedRelease> {
            // The counter goes up before it is used, so the first stage is "stage-1" and no two
            // stages of a fixture share a folder. installed_state relies on the "stage-" prefix to
            // leave these folders out.
            last_stage = root / ("stage-" + std::to_string(++stages));
            std::filesystem::create_directories(last_stage);
            for (const auto& name : stage_names) {
                auto p = last_stage / name;
                // A name ending in .txt becomes a plain file; any other name becomes a bundle
                // folder with one file inside. For Foo.clap at version 2.0 that file reads
                // "Foo.clap 2.0", which is the text bundle() gives back.
                if (name.ends_with(".txt")) {
                    test::write_file(p, "notes");
                } else {
                    std::filesystem::create_directories(p / "Contents");
                    test::write_file(p / "Contents" / "binary", name + " " + release.version);
                }
            }
            return StagedRelease { last_stage, stage_names, StageKind::Extracted };
        };
    }

    // Installs the same key, name and build "7" each time, so two calls differ only in version and
    // in side. A second call without side is therefore an update or a repair of the first.
    Result<InstalledRecord> install(const char* version, bool side = false)
    {
        return test::install_as_shown(
            *services, product("foo", "Foo Synth"), release("https://x.test/foo.zip", version, "7"), side, stager());
    }

    // An install asked for by a window that showed `shown`.
    Result<InstalledRecord> install_shown(
        const char* version, bool side, const std::optional<InstalledRecord>& shown, const FetchAndStageRelease& fetch)
    {
        // Unlike install(), the caller decides what the window showed; std::nullopt stands for a
        // list with no such copy. The fetch function is passed in too, so a test can act in the
        // middle of the download.
        return test::install_showing(*services, product("foo", "Foo Synth"),
            release("https://x.test/foo.zip", version, "7"), side, shown, fetch);
    }

    // Works for bundles that are folders, as the stager makes them. A bundle that is a single file
    // has no Contents folder and is read with test::read_file directly.
    std::string bundle(const std::filesystem::path& p) { return test::read_file(p / "Contents" / "binary"); }
    // Takes the read to have succeeded, so it belongs where the records are expected to be
    // readable. expect_whole_copies reads them itself in order to assert that first.
    std::vector<InstalledRecord> records() { return *read_installed_records(data); }
};

TEST(Install, FreshInstallPlacesEveryBundleWithoutBackups)
{
    Fixture f;
    auto r = f.install("1.0");
    ASSERT_TRUE(r) << r.error().message;
    EXPECT_EQ(r->key, "foo");
    EXPECT_EQ(r->name, "Foo Synth");
    EXPECT_EQ(r->version, "1.0");
    EXPECT_EQ(r->build, "7");
    EXPECT_FALSE(r->previous_version);
    // CLAP comes before VST3, and other tests index into this list on that basis. Neither entry
    // has a backup because nothing stood in the way, and the readme is not listed.
    EXPECT_EQ(r->placed,
        (std::vector<PlacedBundle> { { f.clap / "Foo.clap", std::nullopt }, { f.vst3 / "Foo.vst3", std::nullopt } }));
    EXPECT_EQ(f.bundle(f.clap / "Foo.clap"), "Foo.clap 1.0");
    // The exact folder list also shows that no "halvex-new-" copy was left beside the finished
    // bundle.
    EXPECT_EQ(test::folder_names(f.clap), std::vector<std::string> { "Foo.clap" });
    EXPECT_EQ(f.records(), std::vector<InstalledRecord> { *r });
    EXPECT_FALSE(test::present(f.last_stage));
    // The journal exists only while a transaction is open, so its absence shows that the install
    // was committed and cleaned up.
    EXPECT_FALSE(test::present(f.data / "pending-mutation.json"));
    auto receipt = nlohmann::json::parse(test::read_file(f.data / "last-install.json"));
    EXPECT_EQ(receipt["placed"].size(), 2u);
}

TEST(Install, UpdateBacksUpAndRepairCarriesEarlierBackups)
{
    Fixture f;
    ASSERT_TRUE(f.install("1.0"));
    auto update = f.install("2.0");
    ASSERT_TRUE(update) << update.error().message;
    EXPECT_EQ(update->previous_version, "1.0");
    ASSERT_EQ(update->placed.size(), 2u);
    auto clap_backup = update->placed[0].backup;
    ASSERT_TRUE(clap_backup);
    // Only the start of the name is compared because what follows the prefix varies from run to
    // run.
    EXPECT_TRUE(platform::path_display(clap_backup->filename()).starts_with("Foo.clap.halvex-backup-"));
    EXPECT_EQ(f.bundle(*clap_backup), "Foo.clap 1.0");
    EXPECT_EQ(f.bundle(f.clap / "Foo.clap"), "Foo.clap 2.0");
    // An update replaces the record of the copy it updates instead of adding a second one.
    EXPECT_EQ(f.records().size(), 1u);

    // A repair of the same version over itself: its own bundles are no overlap.
    auto repair = f.install("2.0");
    ASSERT_TRUE(repair) << repair.error().message;
    EXPECT_EQ(repair->previous_version, "2.0");
    // Four entries: the two bundles just placed, each with a fresh backup of 2.0, then the two 1.0
    // backups the update had made. Keeping those on the record means the repair does not lose
    // track of the files from two installs ago.
    ASSERT_EQ(repair->placed.size(), 4u);
    EXPECT_TRUE(repair->placed[0].backup && repair->placed[1].backup);
    EXPECT_EQ(f.bundle(*repair->placed[0].backup), "Foo.clap 2.0");
    // The update's backups are carried over as plain entries.
    EXPECT_EQ(repair->placed[2], (PlacedBundle { *update->placed[0].backup, std::nullopt }));
    EXPECT_EQ(repair->placed[3], (PlacedBundle { *update->placed[1].backup, std::nullopt }));
}

TEST(Install, ABundleOfAFormatNowOffIsCarriedOver)
{
    Fixture f;
    ASSERT_TRUE(f.install("1.0"));
    Settings s = f.services->settings_snapshot();
    // Turned off after 1.0 was placed, so the update has a VST3 bundle on record that it will not
    // replace.
    s.vst3.enabled = false;
    f.services->replace_settings(s);
    auto r = f.install("2.0");
    ASSERT_TRUE(r) << r.error().message;
    ASSERT_EQ(r->placed.size(), 2u);
    // The old bundle stays on the record, without a backup since it was not touched. The record
    // now says 2.0 while this bundle still holds 1.0, so the check in expect_whole_copies would
    // not fit this case.
    EXPECT_EQ(r->placed[1], (PlacedBundle { f.vst3 / "Foo.vst3", std::nullopt }));
    EXPECT_EQ(f.bundle(f.vst3 / "Foo.vst3"), "Foo.vst3 1.0");
}

TEST(Install, SideBySideGoesIntoItsOwnFolder)
{
    Fixture f;
    ASSERT_TRUE(f.install("1.0"));
    auto side = f.install("2.0", true);
    ASSERT_TRUE(side) << side.error().message;
    EXPECT_TRUE(side->side);
    // A side-by-side copy replaces nothing, even though 1.0 of the same product is installed, so
    // there is no earlier version to report.
    EXPECT_FALSE(side->previous_version);
    EXPECT_EQ(side->placed[0].installed, f.clap / "Foo Synth 2.0" / "Foo.clap");
    EXPECT_EQ(f.bundle(f.clap / "Foo Synth 2.0" / "Foo.clap"), "Foo.clap 2.0");
    EXPECT_EQ(f.bundle(f.clap / "Foo.clap"), "Foo.clap 1.0");
    // The names are compared in sorted order: a space sorts before a full stop, which puts "Foo
    // Synth 2.0" ahead of "Foo.clap".
    EXPECT_EQ(test::folder_names(f.clap), (std::vector<std::string> { "Foo Synth 2.0", "Foo.clap" }));
    // Both records have the key "foo"; the side flag and the version tell them apart.
    EXPECT_EQ(f.records().size(), 2u);
}

TEST(Install, RefusalsBeforeAnythingChanges)
{
    Fixture f;
    auto gone = test::install_as_shown(*f.services, product("foo", "Foo"), release("", "1.0"), false, f.stager());
    ASSERT_FALSE(gone);
    EXPECT_EQ(gone.error().message, "This version is no longer available to download.");
    // The empty URL is refused before the stager is called, so not even a stage folder was made.
    EXPECT_EQ(f.stages, 0);

    f.stage_names = { "readme.txt" };
    auto nothing = f.install("1.0");
    ASSERT_FALSE(nothing);
    EXPECT_EQ(nothing.error().message, "Nothing in this download matches the formats you turned on in Settings.");
    // This refusal can only come after the download, once the names in it are known, so here the
    // check is that the install removed the stage it had been given.
    EXPECT_FALSE(test::present(f.last_stage));

    f.stage_names = { "Foo.clap" };
    // An empty name and the version ".." would make the folder name "..", which as a path leads
    // out of the plug-in folder to its parent. It is refused instead of being joined to the
    // folder.
    auto bad_side
        = test::install_as_shown(*f.services, product("foo", ""), release("https://x.test/a", ".."), true, f.stager());
    ASSERT_FALSE(bad_side);
    EXPECT_EQ(
        bad_side.error().message, "The name and version of this product do not make a usable folder name (\"..\").");
    // Checked once for all three refusals: none of them wrote a record.
    EXPECT_FALSE(test::present(f.data / "installed.json"));
}

// Another window or program changed the copy after this window's list was
// drawn: the install fetches nothing, changes nothing and says so.
TEST(Install, ACopyChangedSinceTheListWasDrawnIsRefused)
{
    struct Case {
        const char* what;
        std::vector<std::pair<const char*, bool>> before;  // installs (version, side by side), in order
        const char* shown;  // version of the copy the list showed; nullptr: none
        const char* wanted;
        bool side;
    };
    // The first three cases concern the main copy: gone, at another version, or newly there. In
    // the last one the list showed no side copy, but one of the very version wanted now exists, so
    // installing it would land on that copy.
    const Case cases[] = {
        { "uninstalled", {}, "1.0", "2.0", false },
        { "updated", { { "2.0", false } }, "1.0", "2.0", false },
        { "installed", { { "1.0", false } }, nullptr, "2.0", false },
        { "side copy added", { { "2.0", true } }, nullptr, "2.0", true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Fixture f;
        for (auto [version, side] : c.before)
            ASSERT_TRUE(f.install(version, side));
        std::optional<InstalledRecord> shown;
        if (c.shown) {
            shown = InstalledRecord { .key = "foo", .name = "Foo Synth", .version = c.shown, .side = c.side };
            // The window's record is written by hand because in some cases the copy it shows was
            // never installed in this fixture.
            shown->placed = { { f.clap / "Foo.clap", std::nullopt } };
        }
        // Taken after the earlier installs, and over the whole root, so plug-ins, records and the
        // data folder are all held to "nothing changed".
        auto before = test::snapshot_tree(f.root.path());
        int stages = f.stages;
        auto r = f.install_shown(c.wanted, c.side, shown, f.stager());
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error(),
            AppError::local("Foo Synth was changed by another window or program; the list is now up to date."));
        // With one install in `before` the counter stands at 1 and must still be 1: the stale list
        // is noticed before the fetch.
        EXPECT_EQ(f.stages, stages);
        auto after = test::snapshot_tree(f.root.path());
        EXPECT_TRUE(after == before) << test::describe_difference(after, before);
    }
}

// The settings and targets are those the operation started with: a save
// while the release downloads applies to the next install.
TEST(Install, SettingsSavedWhileItDownloadsDoNotChangeIt)
{
    Fixture f;
    auto stage = f.stager();
    // Runs at the moment the install asks for the release, so the new settings are saved after the
    // operation began and before it places anything.
    FetchAndStageRelease save_meanwhile = [&](const Release& r) {
        Settings saved = f.services->settings_snapshot();
        saved.clap = { f.root / "elsewhere", false };
        saved.vst3.enabled = false;
        f.services->replace_settings(saved);
        return stage(r);
    };
    auto r = f.install_shown("1.0", false, std::nullopt, save_meanwhile);
    ASSERT_TRUE(r) << r.error().message;
    // Both formats land in the original folders although the saved settings by now turn both off
    // and name another CLAP folder.
    EXPECT_EQ(r->placed,
        (std::vector<PlacedBundle> { { f.clap / "Foo.clap", std::nullopt }, { f.vst3 / "Foo.vst3", std::nullopt } }));
    EXPECT_FALSE(test::present(f.root / "elsewhere"));
}

TEST(Install, AStagedNameNotInTheStageIsRefused)
{
    Fixture f;
    std::filesystem::create_directories(f.root / "stage" / "Foo.clap");
    StagedRelease stage { f.root / "stage", { "Foo.clap" }, StageKind::Extracted };
    auto t = begin_transaction(f.data);
    ASSERT_TRUE(t);
    // Gives the same folder for whichever argument it gets, so the stage names alone decide the
    // outcome.
    auto to = [&](const std::string&) { return f.clap; };
    // A name that is not in the stage, one that differs only in case, and an empty list.
    // "foo.clap" must fail even on a file system that would open "Foo.clap" for it, because the
    // names are compared exactly.
    for (auto names : { std::vector<std::string> { "Bar.clap" }, std::vector<std::string> { "foo.clap" },
             std::vector<std::string> {} }) {
        auto r = place_bundles(stage, names, to, *t);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().message, "Select bundles that are in the verified download.");
    }
    // The destination folder was never created: the names are checked before the first change.
    EXPECT_FALSE(test::present(f.clap));
}

TEST(Install, AStagedLinkIsRefusedAndRolledBack)
{
    Fixture f;
    ASSERT_TRUE(f.install("1.0"));
    auto before = f.records();
    auto stage = f.root / "linked";
    std::filesystem::create_directories(stage / "Foo.clap");
    // Skips the test on a system where the link cannot be made. The link sits inside the bundle,
    // so it is met during the copy and not when the stage's names are checked.
    HALVEX_MAKE_LINK_OR_SKIP(f.data, stage / "Foo.clap" / "escape", true);
    auto r = test::install_as_shown(*f.services, product("foo", "Foo Synth"), release("https://x", "2.0"), false,
        [&](const Release&) -> Result<StagedRelease> {
            return StagedRelease { stage, { "Foo.clap" }, StageKind::Extracted };
        });
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message, "refusing to copy link " + platform::path_display(stage / "Foo.clap" / "escape"));
    // Neither a half-made copy nor a backup of 1.0 is left beside the installed bundle.
    EXPECT_EQ(test::folder_names(f.clap), std::vector<std::string> { "Foo.clap" });
    EXPECT_EQ(f.records(), before);
}

#ifdef _WIN32
TEST(Install, ABundleInUseIsRefused)
{
    Fixture f;
    // A bundle that is one file: Wine reports a held file, not its folder.
    auto single_file = [&](const Release& release) -> Result<StagedRelease> {
        auto stage = f.root / ("single-" + release.version);
        std::filesystem::create_directories(stage);
        test::write_file(stage / "Foo.clap", release.version);
        return StagedRelease { stage, { "Foo.clap" }, StageKind::SingleFile };
    };
    auto install = [&](const char* version) {
        return test::install_as_shown(
            *f.services, product("foo", "Foo Synth"), release("https://x", version), false, single_file);
    };
    ASSERT_TRUE(install("1.0"));
    auto before = f.records();
    // Keeps the file open until the end of the test, so the install and the uninstall below both
    // run into it.
    test::HeldOpenFile held(f.clap / "Foo.clap");
    ASSERT_TRUE(held.ok());
    auto r = install("2.0");
    ASSERT_FALSE(r);
    // The middle of the message is left out of the comparison, and only its start and its end are
    // checked.
    std::string prefix = platform::path_display(f.clap / "Foo.clap") + " is in use: ";
    EXPECT_TRUE(r.error().message.starts_with(prefix)) << r.error().message;
    EXPECT_TRUE(r.error().message.ends_with(". Close the host and retry.")) << r.error().message;
    EXPECT_EQ(test::folder_names(f.clap), std::vector<std::string> { "Foo.clap" });
    EXPECT_EQ(test::read_file(f.clap / "Foo.clap"), "1.0");
    EXPECT_EQ(f.records(), before);

    auto u = uninstall_product(*f.services, before[0]);
    ASSERT_FALSE(u);
    EXPECT_TRUE(u.error().message.starts_with(prefix)) << u.error().message;
    EXPECT_EQ(f.records(), before);
}
#endif

TEST(Uninstall, RemovesBundlesBackupsAndTheRecord)
{
    Fixture f;
    ASSERT_TRUE(f.install("1.0"));
    // Installed over 1.0, so its record has a backup for each bundle. The empty folders below show
    // that uninstalling removes those as well as the bundles in place.
    auto r = f.install("2.0");
    ASSERT_TRUE(r);
    auto u = uninstall_product(*f.services, *r);
    ASSERT_TRUE(u) << u.error().message;
    EXPECT_TRUE(test::folder_names(f.clap).empty());
    EXPECT_TRUE(test::folder_names(f.vst3).empty());
    EXPECT_TRUE(f.records().empty());
    // The record passed in is now stale. A second request gets an error of its own and does not
    // count as a success with nothing to do.
    auto again = uninstall_product(*f.services, *r);
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error().message, "This software is no longer installed.");
}

// Another window updated the copy after this window's list showed it: the
// copy in the file is not the one the user asked to remove.
TEST(Uninstall, ACopyOfAnotherVersionThanShownIsLeftAlone)
{
    Fixture f;
    auto shown = f.install("1.0");
    ASSERT_TRUE(shown);
    ASSERT_TRUE(f.install("2.0"));
    auto before = test::snapshot_tree(f.root.path());
    // Passes the 1.0 record while the file lists 2.0. The key and the side flag agree, so the
    // version is what gives the mismatch away.
    auto u = uninstall_product(*f.services, *shown);
    ASSERT_FALSE(u);
    EXPECT_EQ(
        u.error(), AppError::local("Foo Synth was changed by another window or program; the list is now up to date."));
    auto after = test::snapshot_tree(f.root.path());
    EXPECT_TRUE(after == before) << test::describe_difference(after, before);
}

TEST(Uninstall, SideBySideRemovesItsEmptiedFolders)
{
    Fixture f;
    ASSERT_TRUE(f.install("1.0"));
    auto side = f.install("2.0", true);
    ASSERT_TRUE(side);
    // A file the install did not place. It keeps the VST3 side folder alive, while the CLAP one is
    // emptied by the uninstall and goes.
    test::write_file(f.vst3 / "Foo Synth 2.0" / "foreign.txt", "mine");
    ASSERT_TRUE(uninstall_product(*f.services, *side));
    EXPECT_EQ(test::folder_names(f.clap), std::vector<std::string> { "Foo.clap" });
    EXPECT_EQ(test::folder_names(f.vst3), (std::vector<std::string> { "Foo Synth 2.0", "Foo.vst3" }));
    EXPECT_EQ(test::folder_names(f.vst3 / "Foo Synth 2.0"), std::vector<std::string> { "foreign.txt" });
    EXPECT_EQ(f.records().size(), 1u);
}

TEST(Uninstall, ABundleDeletedByHandIsSkipped)
{
    Fixture f;
    auto r = f.install("1.0");
    ASSERT_TRUE(r);
    // A missing bundle is no reason to stop: the uninstall still removes the other bundle and the
    // record, so the entry does not stay in the list for good.
    std::filesystem::remove_all(f.clap / "Foo.clap");
    ASSERT_TRUE(uninstall_product(*f.services, *r));
    EXPECT_TRUE(f.records().empty());
    EXPECT_TRUE(test::folder_names(f.vst3).empty());
}

TEST(Uninstall, APathThatCannotBeInspectedIsNotTakenForGone)
{
    Fixture f;
    auto t = begin_transaction(f.data);
    ASSERT_TRUE(t);
    auto missing = f.clap / "Gone.clap";
    // The length 9 is needed: without it the string would end at the zero character and the path
    // would be the ordinary "Bad". The first call shows that a missing path alone is accepted, so
    // the error comes from this one.
    auto unreadable = f.clap / std::string("Bad\0.clap", 9);  // the system cannot even be asked
    ASSERT_TRUE(move_aside_for_removal({ missing }, *t));
    auto r = move_aside_for_removal({ missing, unreadable }, *t);
    ASSERT_FALSE(r);
    EXPECT_TRUE(r.error().message.starts_with("Cannot inspect ")) << r.error().message;
}

// The plug-in folders and the data folder; stage folders are the stager's.
test::Tree installed_state(const Fixture& f)
{
    test::Tree tree = test::snapshot_tree(f.root.path());
    // A cut install may not get as far as removing its stage, and recovery does not answer for
    // that folder. Left in, it would make a correct recovery look like a third state.
    std::erase_if(tree, [](const auto& entry) { return entry.first.starts_with("stage-"); });
    return tree;
}

// Cuts `act` at every change it makes, after `prepare`, and checks that
// recovery always ends at exactly the state before or after it. `whole`
// checks what the recovered records say is installed.
void expect_every_crash_recovers(const std::function<void(Fixture&)>& prepare, const std::function<void(Fixture&)>& act,
    const std::function<void(Fixture&)>& whole)
{
    fault::SkipFlushes no_flushes;  // a simulated crash loses no written data
    test::Tree before, after;
    {
        // An uncut run gives the two states that recovery may end at. They come from a different
        // temporary root than the runs below, so the comparison needs snapshot_tree to give equal
        // trees for equal states under different roots.
        Fixture f;
        prepare(f);
        before = installed_state(f);
        act(f);
        after = installed_state(f);
    }
    int crash_points = 0;
    // n is the first change that is cut. The loop has no bound of its own: it ends when n is past
    // the last change, so the act runs to completion and nothing crashes.
    for (std::uint64_t n = 1;; ++n) {
        // A fresh fixture for each cut, so that no leftovers of an earlier crash take part in the
        // next one.
        Fixture f;
        prepare(f);
        bool crashed;
        {
            // Covers the act alone. Recovery below has to run with the faults no longer armed, as
            // it would after a restart.
            fault::Scope scope;
            fault::arm_crash_from(n);
            act(f);
            crashed = fault::crashed();
        }
        if (!crashed) {
            // The last, uncut run must reach the same state as the reference run, which shows that
            // counting the changes does not alter the outcome.
            EXPECT_EQ(installed_state(f), after);
            break;
        }
        ++crash_points;
        auto recovered = recover_transaction(f.data);
        ASSERT_TRUE(recovered) << "crash at " << n << ": " << recovered.error().message;
        auto state = installed_state(f);
        EXPECT_TRUE(state == before || state == after)
            << "crash at " << n << test::describe_difference(state, before) << test::describe_difference(state, after);
        // The tree comparison says that the state is one of two; this asks whether the records and
        // the bundles agree with each other.
        whole(f);
    }
    EXPECT_GT(crash_points, 20);  // copies, moves, record writes and the commit were all reached
}

// Every installed copy the records list has whole bundles of its version.
void expect_whole_copies(Fixture& f)
{
    auto records = read_installed_records(f.data);
    ASSERT_TRUE(records);
    for (const auto& record : *records)
        for (const auto& placed : record.placed)
            EXPECT_EQ(f.bundle(placed.installed), placed.installed.filename().string() + " " + record.version);
}

// An update cut at every change it makes: the old bundles are never lost.
TEST(Install, CrashAtEveryStepOfAnUpdateRecoversToBeforeOrAfter)
{
    expect_every_crash_recovers([](Fixture& f) { ASSERT_TRUE(f.install("1.0")); },
        [](Fixture& f) { (void)f.install("2.0"); },
        [](Fixture& f) {
            ASSERT_EQ(f.records().size(), 1u);
            expect_whole_copies(f);
        });
}

// The "{name} {version}" folders a side-by-side install makes go again when
// it is rolled back, and those of a side-by-side uninstall when it completes,
// whatever point it was cut at.
TEST(Install, CrashDuringASideBySideInstallLeavesNoSideFolder)
{
    expect_every_crash_recovers([](Fixture& f) { ASSERT_TRUE(f.install("1.0")); },
        [](Fixture& f) { (void)f.install("2.0", true); }, expect_whole_copies);
}

TEST(Uninstall, CrashDuringASideBySideUninstallLeavesNoSideFolder)
{
    expect_every_crash_recovers(
        [](Fixture& f) {
            ASSERT_TRUE(f.install("1.0"));
            ASSERT_TRUE(f.install("2.0", true));
        },
        [](Fixture& f) {
            // The side copy was installed second, so it is the second record. Reading the records
            // makes no change and does not shift the crash points.
            auto records = f.records();
            (void)uninstall_product(*f.services, records.at(1));
        },
        expect_whole_copies);
}

// One step of an install failing as the system would fail it: what the user
// reads says what was being done and to which path, and keeps the system's
// kind and code.
struct FailedStep {
    const char* step;
    const char* operation;  // the platform call that fails
    // Ties a case to the order in which the install makes its calls. A call added or moved in
    // front of it makes another step fail and the expected text no longer fits.
    std::uint64_t nth;  // which of its calls, counted from the start of the install
    // A function, because the paths are known only when the fixture exists and, for the stage,
    // when the install has run.
    std::function<std::string(const Fixture&)> message_start;  // up to the varying sibling seconds
    const char* over = nullptr;  // a version installed first
};

// Injected with fixed values, so that the kind, the code and the text can be compared exactly on
// each platform.
const IoError denied { IoErrorKind::PermissionDenied, 13, "Permission denied (os error 13)" };

template <typename T>
void expect_named_failure(const Result<T>& r, const std::string& what, const std::string& start = {})
{
    ASSERT_FALSE(r) << what;
    // An empty start matches any message, which lets the sweep over every change use the same
    // checks without knowing the step.
    EXPECT_TRUE(r.error().message.starts_with(start)) << what << ": " << r.error().message;
    EXPECT_TRUE(r.error().message.ends_with(": " + denied.message)) << what << ": " << r.error().message;
    EXPECT_EQ(r.error().kind, ErrorKind::Local) << what;
    // The code stays empty for a failure of the system; io_kind and os_code carry the cause
    // through the added text.
    EXPECT_EQ(r.error().code, "") << what;
    EXPECT_EQ(r.error().io_kind(), IoErrorKind::PermissionDenied) << what;
    EXPECT_EQ(r.error().os_code(), 13) << what;
}

TEST(Install, AFailedStepNamesWhatItDidAndWhere)
{
    auto shown = [](const std::filesystem::path& p) { return platform::path_display(p); };
    // Some steps share a platform call and are told apart by the count. For create_directory the
    // first is the CLAP folder, the second the VST3 folder and the third the copy being made. The
    // journal, last-install.json and installed.json are all opened with open_truncate: the earlier
    // calls up to the fifth come before the receipt's sixth.
    const FailedStep steps[] = {
        { "the lock", "open_create", 1,
            [&](const Fixture& f) { return "Could not open " + shown(f.data / "mutations.lock") + ": "; } },
        { "the CLAP folder", "create_directory", 1,
            [&](const Fixture& f) { return "Could not create the folder " + shown(f.clap) + ": "; } },
        { "the VST3 folder", "create_directory", 2,
            [&](const Fixture& f) { return "Could not create the folder " + shown(f.vst3) + ": "; } },
        { "the journal", "open_truncate", 1,
            [&](const Fixture& f) {
                return "Cannot save transaction: " + shown(f.data / "pending-mutation.json") + ": ";
            } },
        { "the copy's folder", "create_directory", 3,
            [&](const Fixture& f) {
                // Stops right after the prefix because the rest of the sibling's name changes from
                // run to run. The message names the bundle here; when a file inside it fails, it
                // names that file.
                return "Could not copy " + shown(f.last_stage / "Foo.clap") + " to "
                    + shown(f.clap / "Foo.clap.halvex-new-");
            } },
        { "a file of the copy", "copy_file", 1,
            [&](const Fixture& f) {
                return "Could not copy " + shown(f.last_stage / "Foo.clap" / "Contents" / "binary") + " to "
                    + shown(f.clap / "Foo.clap.halvex-new-");
            } },
        { "the move into place", "replace_file", 4,
            [&](const Fixture& f) { return "Cannot move " + shown(f.clap / "Foo.clap.halvex-new-"); } },
        { "last-install.json", "open_truncate", 6,
            [&](const Fixture& f) { return "Could not write " + shown(f.data / "last-install.json") + ": "; } },
        { "installed.json", "open_truncate", 7,
            [&](const Fixture& f) { return "Could not write " + shown(f.data / "installed.json") + ": "; } },
        { "the journal's removal", "remove_entry", 1,
            [&](const Fixture& f) { return "Could not remove " + shown(f.data / "pending-mutation.json") + ": "; } },
        { "the in-use probe of an update", "rename_onto_itself", 1,
            [&](const Fixture& f) { return "Could not change " + shown(f.clap / "Foo.clap") + ": "; }, "1.0" },
    };
    for (const auto& s : steps) {
        Fixture f;
        if (s.over) {
            // Done before the scope opens, so the calls of this first install are not counted.
            ASSERT_TRUE(f.install(s.over)) << s.step;
        }
        Result<InstalledRecord> r;
        {
            fault::Scope scope;
            fault::arm_fail_nth_of(s.operation, s.nth, denied);
            // The result is kept outside the scope and judged after it, when last_stage has been
            // set.
            r = f.install("2.0");
        }
        expect_named_failure(r, s.step, s.message_start(f));
    }
}

// The same for every change of an install and of an uninstall, whichever
// platform call it is.
TEST(Install, EveryFailedChangeNamesAPath)
{
    struct Operation {
        const char* name;
        std::function<void(Fixture&)> prepare;
        std::function<Result<void>(Fixture&)> act;
    };
    const Operation operations[] = {
        { "install", [](Fixture&) {},
            [](Fixture& f) -> Result<void> {
                // Passes a failure on unchanged and drops the record, so that install and
                // uninstall can share one signature.
                TRY(f.install("1.0"));
                return {};
            } },
        { "uninstall", [](Fixture& f) { ASSERT_TRUE(f.install("1.0")); },
            [](Fixture& f) { return uninstall_product(*f.services, f.records().at(0)); } },
    };
    for (const auto& operation : operations) {
        int failures = 0;
        for (std::uint64_t n = 1;; ++n) {
            Fixture f;
            operation.prepare(f);
            Result<void> r;
            bool reached;
            {
                fault::Scope scope;
                fault::arm_fail_nth(n, denied);
                r = operation.act(f);
                // Has to be read inside the scope that counted. With fewer than n changes the
                // fault was never met, which ends the sweep.
                reached = fault::mutating_calls() >= n;
            }
            if (!reached) break;
            if (r) continue;  // a failure the operation may ignore (the stage folder's removal)
            ++failures;
            std::string what = std::string(operation.name) + ", change " + std::to_string(n);
            expect_named_failure(r, what);
            // The step is not known here, so the check is that the message names some path under
            // this fixture's root.
            EXPECT_NE(r.error().message.find(platform::path_display(f.root.path())), std::string::npos)
                << what << ": " << r.error().message;
        }
        // The lock, the folders, the journal, the copies or the moves, the records and the cleanup were reached.
        EXPECT_GT(failures, 10) << operation.name;
    }
}

// A CLAP folder that is a file, as the system reports it.
TEST(Install, AClapFolderThatIsAFileIsNamed)
{
    Fixture f;
    // A real failure instead of an injected one: the install wants to make a folder where a file
    // already has the name.
    test::write_file(f.clap, "not a folder");
    auto r = f.install("1.0");
    ASSERT_FALSE(r);
    EXPECT_TRUE(r.error().message.starts_with("Could not create the folder " + platform::path_display(f.clap) + ": "))
        << r.error().message;
    EXPECT_EQ(r.error().io_kind(), IoErrorKind::AlreadyExists);
    // The number differs between systems, so it is only required to have been kept.
    EXPECT_NE(r.error().os_code(), 0);
}

}  // namespace
}  // namespace halvex
