/*
 * Exercises the folder scan and the record filter on real files in a temporary folder, without a
 * website or services. A test writes bundles into a stage folder, turns them into trusted entries
 * by fingerprint, places copies or near copies in the plug-in folders and checks what the scan
 * returns. A bundle is found only when its name, its format's folder and its content agree with
 * exactly one trusted entry. The last test leaves scanning aside and feeds hand-made results to
 * without_recorded_bundles, which goes by path.
 */
#include "bundle_scan/existing_installation.hpp"
#include "platform/fs.hpp"
#include "platform/path_text.hpp"
#include "support/platform_setup.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

namespace halvex {
namespace {

namespace fs = std::filesystem;

// Makes exactly four entries below the root: the folders Contents and x86_64-win and one file in
// each. The entry limit of 4 in LookalikesAreNotFound depends on that number.
void write_bundle(const fs::path& root, std::string_view binary = "MZ synth")
{
    fs::create_directories(root / "Contents" / "x86_64-win");
    test::write_file(root / "Contents" / "Info.plist", "<plist/>");
    test::write_file(root / "Contents" / "x86_64-win" / "binary", binary);
}

// Uses default limits, not those of the test's own context. The trusted name is the last part of
// the path, so the name in the stage decides what the scan looks for.
TrustedBundle trusted_from(const fs::path& bundle, std::string key = "synth")
{
    auto fingerprint = fingerprint_trusted_root(bundle, {});
    // EXPECT does not stop the function, so a failure is reported here and an empty fingerprint is
    // returned.
    EXPECT_TRUE(fingerprint) << fingerprint.error().message;
    return { std::move(key), "Halvex Synth", "3.1.0", "77", "stable", platform::path_display(bundle.filename()),
        fingerprint.value_or(Fingerprint {}) };
}

// A release's bundles in a stage of their own, and both plug-in folders.
struct Folders {
    test::TempDir dir;
    fs::path stage = dir / "stage";
    fs::path clap = dir / "clap";
    fs::path vst3 = dir / "vst3";
    BundleScanContext context;

    Folders()
    {
        fs::create_directories(stage);
        fs::create_directories(clap);
        fs::create_directories(vst3);
        context.clap_dir = clap;
        context.vst3_dir = vst3;
        context.clap_enabled = true;
        context.vst3_enabled = true;
    }
};

TEST(ScanPluginFolders, IdenticalBundlesAreFoundWithTheReleaseIdentity)
{
    Folders f;
    write_bundle(f.stage / "Synth.vst3");
    test::write_file(f.stage / "a.clap", "clap binary");
    std::vector<TrustedBundle> trusted = { trusted_from(f.stage / "Synth.vst3"), trusted_from(f.stage / "a.clap") };
    write_bundle(f.vst3 / "Synth.vst3");
    test::write_file(f.clap / "a.clap", "clap binary");

    auto found = discover_installed_bundles(f.context, trusted);
    // Sorted by bytes across both folders: 'S' is below 'a'.
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0],
        (FoundBundle { f.vst3 / "Synth.vst3", "Synth.vst3", "synth", "Halvex Synth", "3.1.0", "77", "stable",
            PluginFormat::Vst3 }));
    EXPECT_EQ(found[1].path, f.clap / "a.clap");
    EXPECT_EQ(found[1].format, PluginFormat::Clap);
}

TEST(ScanPluginFolders, OnlyTheEnabledFormatsFoldersAreScanned)
{
    Folders f;
    write_bundle(f.stage / "Synth.vst3");
    test::write_file(f.stage / "Synth.clap", "clap");
    std::vector<TrustedBundle> trusted = { trusted_from(f.stage / "Synth.vst3"), trusted_from(f.stage / "Synth.clap") };
    write_bundle(f.vst3 / "Synth.vst3");
    test::write_file(f.clap / "Synth.clap", "clap");

    // The files stay as they are and only the flags change between the two scans, so nothing else
    // can explain the different results.
    f.context.vst3_enabled = false;
    auto clap_only = discover_installed_bundles(f.context, trusted);
    ASSERT_EQ(clap_only.size(), 1u);
    EXPECT_EQ(clap_only[0].format, PluginFormat::Clap);

    f.context.vst3_enabled = true;
    f.context.clap_enabled = false;
    auto vst3_only = discover_installed_bundles(f.context, trusted);
    ASSERT_EQ(vst3_only.size(), 1u);
    EXPECT_EQ(vst3_only[0].format, PluginFormat::Vst3);
}

TEST(ScanPluginFolders, LookalikesAreNotFound)
{
    struct Case {
        const char* what;
        std::function<void(const Folders&)> place;
    };
    // Each row departs from the trusted bundle in one respect. "MZ synty" is as long as "MZ
    // synth", so a comparison of sizes would not tell them apart.
    const Case cases[] = {
        { "other letter case", [](const Folders& f) { write_bundle(f.vst3 / "synth.vst3"); } },
        { "one extra file",
            [](const Folders& f) {
                write_bundle(f.vst3 / "Synth.vst3");
                test::write_file(f.vst3 / "Synth.vst3" / "Contents" / "extra", "");
            } },
        { "one changed file", [](const Folders& f) { write_bundle(f.vst3 / "Synth.vst3", "MZ synty"); } },
        { "in the other format's folder", [](const Folders& f) { write_bundle(f.clap / "Synth.vst3"); } },
        { "a file where the release has a folder",
            [](const Folders& f) { test::write_file(f.vst3 / "Synth.vst3", ""); } },
        { "a bundle over the entry limit",
            [](const Folders& f) {
                // write_bundle makes four entries and the Resources folder is a fifth, over the
                // limit of 4 set below. Empty folders are not part of a fingerprint, so without
                // the limit this bundle would match.
                write_bundle(f.vst3 / "Synth.vst3");
                // Its own count, not the release's, is what is checked.
                fs::create_directories(f.vst3 / "Synth.vst3" / "Contents" / "Resources");
            } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // New folders for each row, so one lookalike cannot influence the next.
        Folders f;
        write_bundle(f.stage / "Synth.vst3");
        std::vector<TrustedBundle> trusted = { trusted_from(f.stage / "Synth.vst3") };
        f.context.max_bundle_entries = 4;  // the release's bundle has exactly four
        c.place(f);
        EXPECT_TRUE(discover_installed_bundles(f.context, trusted).empty());
    }
}

TEST(ScanPluginFolders, LinkNamedLikeATrustedBundleIsNotFound)
{
    Folders f;
    write_bundle(f.stage / "Synth.vst3");
    std::vector<TrustedBundle> trusted = { trusted_from(f.stage / "Synth.vst3") };
    // Identical to the staged bundle, so a scan that followed the link would report it.
    write_bundle(f.dir / "elsewhere" / "Synth.vst3");
    HALVEX_MAKE_LINK_OR_SKIP(f.dir / "elsewhere" / "Synth.vst3", f.vst3 / "Synth.vst3", true);
    EXPECT_TRUE(discover_installed_bundles(f.context, trusted).empty());
}

// Both trusted entries have the same name and fingerprint and differ only in key, so the scan
// cannot tell whose bundle it is and reports neither. Once pop_back() removes "synth-le", the same
// bundle is found.
TEST(ScanPluginFolders, BundleMatchingTwoReleasesIsNotFound)
{
    Folders f;
    write_bundle(f.stage / "Synth.vst3");
    std::vector<TrustedBundle> trusted
        = { trusted_from(f.stage / "Synth.vst3", "synth"), trusted_from(f.stage / "Synth.vst3", "synth-le") };
    write_bundle(f.vst3 / "Synth.vst3");
    EXPECT_TRUE(discover_installed_bundles(f.context, trusted).empty());
    trusted.pop_back();
    EXPECT_EQ(discover_installed_bundles(f.context, trusted).size(), 1u);
}

TEST(ScanPluginFolders, UnreadableFolderAddsNothing)
{
    Folders f;
    test::write_file(f.stage / "a.clap", "x");
    // discover_installed_bundles returns a plain list with no place for an error, so a missing
    // folder looks the same to its caller as an empty one.
    f.context.clap_dir = f.dir / "no-such-folder";
    EXPECT_TRUE(discover_installed_bundles(f.context, { trusted_from(f.stage / "a.clap") }).empty());
}

TEST(ScanPluginFolders, OnlyTheFirstEntriesOfAFolderAreExamined)
{
    Folders f;
    std::vector<TrustedBundle> trusted;
    // 600 is more than the 512 entries that are examined. Each file has a trusted entry, so the 88
    // left over go unreported because of the limit and not because they differ.
    for (int i = 0; i < 600; ++i) {
        std::string name = "B" + std::to_string(i) + ".clap";
        test::write_file(f.clap / name, name);
        test::write_file(f.stage / name, name);
        trusted.push_back(trusted_from(f.stage / name));
    }
    std::vector<FoundBundle> found;
    // Scans one folder directly, which appends matches in listing order.
    // discover_installed_bundles sorts its result, and that order would be lost.
    scan_plugin_folder(f.clap, PluginFormat::Clap, trusted, f.context, found);
    auto listing = platform::list_directory(f.clap);
    ASSERT_TRUE(listing);
    ASSERT_EQ(found.size(), 512u);
    // Compares with list_directory's own order, so the test need not assume whether B10 comes
    // before B9.
    for (std::size_t i = 0; i < found.size(); ++i)
        EXPECT_EQ(found[i].path, f.clap / (*listing)[i]);
}

TEST(RecordedBundles, BundlesARecordListsAreLeftOut)
{
    Folders f;
    write_bundle(f.vst3 / "Synth.vst3");
    write_bundle(f.vst3 / "Other.vst3");
    fs::path differently_cased = f.dir / "VST3" / "Synth.vst3";
    // Only path and name are given; the other fields keep their defaults, since the filter goes by
    // path.
    std::vector<FoundBundle> found
        = { { f.vst3 / "Other.vst3", "Other.vst3" }, { f.vst3 / "Synth.vst3", "Synth.vst3" } };
    InstalledRecord record { .key = "synth", .name = "Halvex Synth", .version = "3.1.0" };

    // The first path of a placed entry is the installed bundle, the second its optional backup.
    record.placed = { { f.vst3 / "Synth.vst3", f.vst3 / "Synth.vst3.bak" } };
    auto kept = without_recorded_bundles(found, { record });
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0].bundle_name, "Other.vst3");

    // Only installed paths count, backups do not.
    record.placed = { { f.dir / "elsewhere.vst3", f.vst3 / "Synth.vst3" } };
    // Synth.vst3 now stands only in the backup position, so both results come back, in the same
    // order.
    EXPECT_EQ(without_recorded_bundles(found, { record }), found);

    // The same bundle reached through a folder setting of other letter case.
    record.placed = { { differently_cased, std::nullopt } };
    kept = without_recorded_bundles(found, { record });
#ifdef _WIN32
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0].bundle_name, "Other.vst3");
#else
    EXPECT_EQ(kept, found);  // two different folders here
#endif
}

}  // namespace
}  // namespace halvex
