/*
 * Checks how an install target is worked out: which plugin formats to install, which staged
 * bundles match them, what folder each one goes to, and whether that folder may be used. The later
 * tests rest on path keys, lower-cased text that folder validation can compare for overlap. Cases
 * run as tables of inputs and expected results, built by two small helpers for settings and
 * installed records. Tests that need real folders each create their own temporary directory, so no
 * state passes between tests.
 */
#include "install/targets.hpp"
#include "platform/path_text.hpp"
#include "platform/text.hpp"
#include "support/platform_setup.hpp"
#include "support/temp_dir.hpp"
#include "text/lower_case.hpp"

#include <gtest/gtest.h>

namespace halvex {
namespace {

// Leaves both format folders unset, so tests that need a particular folder assign it afterwards.
Settings settings_with(bool clap, bool vst3, bool vst3_auto)
{
    Settings s;
    s.clap.enabled = clap;
    s.vst3.enabled = vst3;
    s.vst3_auto = vst3_auto;
    return s;
}

TEST(FormatTargets, Matrix)
{
    // The flag decides whether a host needs VST3 in automatic mode: hosts marked false end up in
    // the expected list, while Bitwig Studio, marked true, does not.
    const std::vector<DetectedHost> mixed
        = { { "Bitwig Studio", true }, { "Ableton Live", false }, { "Cubase", false } };
    const std::vector<DetectedHost> all_clap = { { "REAPER", true } };
    // With automatic on, the hosts override the VST3 switch both ways. Row one has it off, yet two
    // hosts marked false turn it on; row two has it on, yet the only host is marked true, so it
    // goes off. With automatic off, the switches pass through and the host list stays empty.
    struct Case {
        bool clap, vst3, automatic;
        const std::vector<DetectedHost>* hosts;
        FormatTargets expected;
    } cases[] = {
        { true, false, true, &mixed, { true, true, { "Ableton Live", "Cubase" } } },
        { true, true, true, &all_clap, { true, false, {} } },
        { false, true, true, &mixed, { false, true, { "Ableton Live", "Cubase" } } },
        { true, false, false, &mixed, { true, false, {} } },
        { false, true, false, &mixed, { false, true, {} } },
        { true, true, true, nullptr, { true, false, {} } },
    };
    const std::vector<DetectedHost> none;
    for (const auto& c : cases) {
        // A null host pointer stands for no detected hosts; in automatic mode that turns VST3 off
        // even when its switch is on.
        auto got = format_targets(settings_with(c.clap, c.vst3, c.automatic), c.hosts ? *c.hosts : none);
        EXPECT_EQ(got, c.expected) << c.clap << c.vst3 << c.automatic;
    }
}

TEST(BundleNames, FromStagesOfBothKinds)
{
    // Extensions match in any letter case and the names keep their original spelling. An extracted
    // stage drops files that are not bundles, whereas a single-file stage keeps its file whatever
    // the extension.
    StagedRelease mixed { "/stage", { "Foo.CLAP", "Foo.vst3", "readme.txt" }, StageKind::Extracted };
    EXPECT_EQ(bundle_names(mixed), (std::vector<std::string> { "Foo.CLAP", "Foo.vst3" }));
    StagedRelease single { "/stage", { "plugin.dll" }, StageKind::SingleFile };
    EXPECT_EQ(bundle_names(single), std::vector<std::string> { "plugin.dll" });
    StagedRelease nothing { "/stage", { "readme.txt" }, StageKind::Extracted };
    EXPECT_TRUE(bundle_names(nothing).empty());
    // Unicode lower case, not just ASCII: "Ｃ" is no C, "Ä" lowers to "ä".
    StagedRelease unicode { "/stage", { "Ä.ＣLAP", "Äx.CLAP" }, StageKind::Extracted };
    EXPECT_EQ(bundle_names(unicode), std::vector<std::string> { "Äx.CLAP" });
}

TEST(BundleNames, FilterByFormat)
{
    // plugin.dll belongs to neither format, so it survives both filters; only names of a
    // switched-off format are removed.
    std::vector<std::string> names = { "A.clap", "A.vst3", "plugin.dll" };
    EXPECT_EQ(
        filter_enabled_formats(names, { false, true, {} }), (std::vector<std::string> { "A.vst3", "plugin.dll" }));
    EXPECT_EQ(
        filter_enabled_formats(names, { true, false, {} }), (std::vector<std::string> { "A.clap", "plugin.dll" }));
    EXPECT_TRUE(filter_enabled_formats({ "A.clap" }, { false, true, {} }).empty());
    EXPECT_EQ(
        no_matching_formats_error().message, "Nothing in this download matches the formats you turned on in Settings.");
}

TEST(Destinations, FolderPerFormatAndDefaults)
{
    test::TempDir dir;
    Settings s = settings_with(false, true, false);
    s.clap.dir = dir / "clap";
    EXPECT_EQ(format_folder_for_bundle(s, "A.CLAP"), dir / "clap");  // the switch plays no part
    // No VST3 folder is set yet, so the default applies; line order matters, as the folder
    // assigned further down changes this result.
    EXPECT_EQ(format_folder_for_bundle(s, "A.vst3"), default_install_folder("A.vst3"));
    EXPECT_EQ(format_folder_for_bundle(s, "plugin.dll"), default_install_folder("plugin.dll"));
    EXPECT_EQ(default_install_folder("plugin.dll").filename(), "Halvex Manager");
    s.vst3.dir = dir / "vst3";
    // A given folder name replaces the bundle's own name as the last path component; with nullopt,
    // as below, the bundle name is kept.
    EXPECT_EQ(bundle_destination(std::string("Foo 2.0"), s, "A.vst3"), dir / "vst3" / "Foo 2.0");
    EXPECT_EQ(bundle_destinations({ "A.clap", "A.vst3" }, std::nullopt, s),
        (std::vector<std::filesystem::path> { dir / "clap" / "A.clap", dir / "vst3" / "A.vst3" }));
}

TEST(SideFolder, Names)
{
    // Name and version are joined by a space, and a blank part leaves no stray space behind.
    // Separators, control characters, the plus sign and the emoji become underscores, while
    // letters outside ASCII stay.
    struct Case {
        const char* name;
        const char* version;
        const char* expected;
    } cases[] = {
        { "Foo Synth", "1.2.0+7", "Foo Synth 1.2.0_7" },
        { "A/B", "2.0", "A_B 2.0" },
        { "   ", "2.0", "2.0" },
        { "Ünï ſynth", "3", "Ünï ſynth 3" },
        { "Tab\there", "1", "Tab_here 1" },
        { "\xf0\x9f\x8e\xb9 Keys", "1", "_ Keys 1" },  // one character, one underscore
        { "..\\..", "", ".._.." },
    };
    for (const auto& c : cases)
        EXPECT_EQ(side_folder_name(c.name, c.version), c.expected) << c.name;
}

TEST(SideFolder, NamesThatWouldLeaveOrMissTheFolderAreRefused)
{
    // Spelling out std::pair once fixes the element type, so the other braces convert to it. The
    // inputs give "..", ".", an empty name, "Foo 1." and "Foo ."; Windows drops trailing dots, so
    // the last two would name a different folder.
    for (auto [name, version] : { std::pair { "", ".." }, { ".", "" }, { "", "" }, { "Foo", "1." }, { "Foo", "." } }) {
        std::string folder = side_folder_name(name, version);
        auto checked = check_side_folder_name(folder);
        // Must be an ASSERT: it leaves the test before error() is read from a result that holds
        // none.
        ASSERT_FALSE(checked) << folder;
        EXPECT_EQ(checked.error().message,
            "The name and version of this product do not make a usable folder name (\"" + folder + "\").");
    }
    EXPECT_TRUE(check_side_folder_name("Foo 1.0"));
}

// The name is derived from the key, so "other" becomes "other Synth" at version 1.0, the text the
// overlap message is expected to quote.
InstalledRecord record_at(
    const char* key, const std::filesystem::path& installed, std::optional<std::filesystem::path> backup = std::nullopt)
{
    InstalledRecord r;
    r.key = key;
    r.name = std::string(key) + " Synth";
    r.version = "1.0";
    r.placed = { { installed, backup } };
    return r;
}

TEST(ValidateFolders, RelativeDestinationIsRefused)
{
    auto r = validate_install_folders({ "plugins/A.clap" }, {}, std::nullopt);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message, "Choose an absolute installation folder in Settings.");
#ifdef _WIN32
    // On Windows a path with a root but no drive still depends on the current drive, so it counts
    // as relative.
    EXPECT_FALSE(validate_install_folders({ "\\no-drive\\A.clap" }, {}, std::nullopt));
#endif
}

TEST(ValidateFolders, CreatesTheParent)
{
    test::TempDir dir;
    // Validation has a side effect: it creates the missing parent folders of the destination.
    ASSERT_TRUE(validate_install_folders({ dir / "a" / "b" / "A.clap" }, {}, std::nullopt));
    EXPECT_TRUE(std::filesystem::is_directory(dir / "a" / "b"));
}

TEST(ValidateFolders, Overlaps)
{
    test::TempDir dir;
    auto folder = dir / "Plugins";
    std::filesystem::create_directories(folder / "Other.clap" / "Contents");
    auto dest = folder / "Mine.clap";
    auto other_dest = folder / "Other.clap";
    auto differs_in_case = dir / "PLUGINS" / "OTHER.CLAP" / "Contents";
    std::string expected = "The chosen location overlaps other Synth 1.0. Choose a separate installation folder.";

    // Overlap holds in both directions, destination inside record or record inside destination,
    // and a record's backup path counts like its installed path. Other.clap2 merely shares leading
    // characters with Other.clap, so it is free.
    struct Case {
        const char* what;
        std::filesystem::path destination;
        InstalledRecord record;
        bool overlap;
    } cases[] = {
        { "same path", other_dest, record_at("other", other_dest), true },
        { "inside", other_dest / "Contents", record_at("other", other_dest), true },
        { "containing", folder, record_at("other", other_dest), true },
        { "a backup", other_dest, record_at("other", folder / "x.clap", other_dest), true },
        { "letter case", differs_in_case, record_at("other", other_dest), true },
        { "a neighbour", dest, record_at("other", other_dest), false },
        { "a name prefix", folder / "Other.clap2", record_at("other", other_dest), false },
    };
    for (const auto& c : cases) {
        auto r = validate_install_folders({ c.destination }, { c.record }, std::nullopt);
        EXPECT_EQ(!r, c.overlap) << c.what;
        if (!r) {
            EXPECT_EQ(r.error().message, expected) << c.what;
        }
    }
    // A reinstall over itself excludes its own record by identity.
    auto own = record_at("mine", dest);
    auto changed_copy = own;
    changed_copy.version = "0.9";  // not side-by-side: the version plays no part
    EXPECT_TRUE(validate_install_folders({ dest }, { own }, changed_copy));
    auto side = own;
    // For side-by-side records the version is part of the identity: 1.0 and 2.0 differ, so the
    // record is not excluded and its own path blocks the destination.
    side.side = true;
    auto other_side = side;
    other_side.version = "2.0";
    EXPECT_FALSE(validate_install_folders({ dest }, { side }, other_side));
}

TEST(ValidateFolders, OverlapThroughALink)
{
    test::TempDir dir;
    std::filesystem::create_directories(dir / "real" / "Other.clap");
    HALVEX_MAKE_LINK_OR_SKIP(dir / "real", dir / "linked", true);
    // The two paths differ as text, so the overlap shows up only once the link is resolved.
    auto r = validate_install_folders(
        { dir / "linked" / "Other.clap" }, { record_at("other", dir / "real" / "Other.clap") }, std::nullopt);
    ASSERT_FALSE(r);
    // New.clap exists under neither spelling, so the keys can agree only by resolving the parent
    // folder and then adding the file name.
    EXPECT_EQ(canonicalize_or_parent(dir / "linked" / "New.clap"), canonicalize_or_parent(dir / "real" / "New.clap"));
}

TEST(CanonicalKey, FallsBackToParentThenThePath)
{
    test::TempDir dir;
    // Here the parent is missing as well, so nothing can be resolved and the key is just the
    // lower-cased path text.
    auto missing_parent = dir / "gone" / "X.CLAP";
    EXPECT_EQ(canonicalize_or_parent(missing_parent), unicode_lower(platform::path_display(missing_parent)));
    EXPECT_TRUE(keys_overlap(canonicalize_or_parent(dir / "X.clap"), canonicalize_or_parent(dir / "x.CLAP")));
    // Containment is judged by whole path components: "/a/b" contains "/a/b/c" but not "/a/bc".
    EXPECT_TRUE(keys_overlap("/a/b", "/a/b/c"));
    EXPECT_FALSE(keys_overlap("/a/b", "/a/bc"));
}

}  // namespace
}  // namespace halvex
