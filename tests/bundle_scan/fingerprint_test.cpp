/*
 * Tests how a plug-in bundle is turned into a fingerprint, an ordered list of file paths with
 * SHA-256 hashes, and how fingerprints become the trusted entries of a release. The tests build
 * bundles in a temporary folder and check what makes two fingerprints equal, which limits end a
 * scan, and which links and type changes are refused. Refusals are told apart by their exact
 * message, so a changed wording fails here. At the end, trusted_inventory_items fingerprints a
 * list of named bundles and stops at the first failure.
 */
#include "bundle_scan/fingerprint.hpp"
#include "platform/fs.hpp"
#include "support/platform_setup.hpp"
#include "support/temp_dir.hpp"

#include <functional>
#include <gtest/gtest.h>

namespace halvex {
namespace {

namespace fs = std::filesystem;

// Written out instead of taken from the code under test, so a changed default limit makes a test
// fail: 512 * 1024 * 1024 = 536870912 bytes.
constexpr std::uint64_t member_cap = 536'870'912;
constexpr std::uint64_t bundle_cap = 2'147'483'648;

// A small VST3-like bundle folder.
void write_bundle(const fs::path& root)
{
    // Three files end up below these folders, and the equality test counts on three members, since
    // folders are not members.
    fs::create_directories(root / "Contents" / "x86_64-win");
    fs::create_directories(root / "Contents" / "Resources");
    test::write_file(root / "Contents" / "Info.plist", "<plist/>");
    test::write_file(root / "Contents" / "x86_64-win" / "Synth.vst3", "MZ binary bytes");
    test::write_file(root / "Contents" / "Resources" / "moduleinfo.json", "{}");
}

// A file of `size` zero bytes that takes no room on the disk.
void write_sparse(const fs::path& p, std::uint64_t size)
{
    // The file has to exist first, because resize_file fails on a missing one. Growing it from
    // nothing makes its bytes read as zero.
    test::write_file(p, "");
    fs::resize_file(p, size);
}

// Supplies the default context, so a test names one only when it changes a limit.
IoResult<Fingerprint> fingerprint(const fs::path& root, const BundleScanContext& context = {})
{
    return fingerprint_trusted_root(root, context);
}

// Reading the error of a successful result would be undefined, so success gets a text of its own,
// which then shows up in the failed comparison.
std::string error_of(const IoResult<Fingerprint>& result)
{
    return result ? "(no error)" : result.error().message;
}

TEST(Fingerprint, EqualityFollowsNamesAndContentOnly)
{
    // `change` is applied to the second of two bundles that start out identical, and `equal` says
    // whether their fingerprints must still agree afterwards.
    struct Case {
        const char* what;
        std::function<void(const fs::path&)> change;
        bool equal;
    };
    const Case cases[] = {
        { "an identical copy", [](const fs::path&) {}, true },
        { "one byte changed",
            [](const fs::path& b) {
                // As long as the original text, so only the hash can show the difference.
                test::write_file(b / "Contents" / "x86_64-win" / "Synth.vst3", "MZ binary bytez");
            },
            false },
        { "an extra file", [](const fs::path& b) { test::write_file(b / "Contents" / "extra.txt", ""); }, false },
        { "a missing file", [](const fs::path& b) { fs::remove(b / "Contents" / "Resources" / "moduleinfo.json"); },
            false },
        { "a file renamed to other letter case",
            [](const fs::path& b) {
                // Removed first, because on a file system that ignores letter case the write would
                // go into the existing file and leave its old name.
                fs::remove(b / "Contents" / "Info.plist");
                test::write_file(b / "Contents" / "info.plist", "<plist/>");
            },
            false },
        { "the same bytes under another file's name",
            [](const fs::path& b) {
                fs::remove(b / "Contents" / "Resources" / "moduleinfo.json");
                // Only the last letter of the name differs. A fingerprint made of hashes without
                // names would take the two bundles for equal.
                test::write_file(b / "Contents" / "Resources" / "moduleinfo.jsom", "{}");
            },
            false },
        { "another modification time",
            [](const fs::path& b) {
                auto p = b / "Contents" / "Info.plist";
                // 240 hours are ten days, far more than the rounding of file times could hide.
                fs::last_write_time(p, fs::last_write_time(p) - std::chrono::hours(240));
            },
            true },
        { "a read-only file", [](const fs::path& b) { test::set_read_only(b / "Contents" / "Info.plist", true); },
            true },
        { "an extra empty folder", [](const fs::path& b) { fs::create_directories(b / "Contents" / "Empty"); }, true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        test::TempDir dir;
        write_bundle(dir / "a.vst3");
        write_bundle(dir / "b.vst3");
        c.change(dir / "b.vst3");
        auto a = fingerprint(dir / "a.vst3");
        auto b = fingerprint(dir / "b.vst3");
        ASSERT_TRUE(a) << a.error().message;
        ASSERT_TRUE(b) << b.error().message;
        // Checked for the unchanged bundle only: the other has four members after the extra file
        // and two after the missing one.
        EXPECT_EQ(a->size(), 3u);
        EXPECT_EQ(*a == *b, c.equal);
        // Undone so that the temporary folder can be deleted, as Windows refuses to delete a
        // read-only file. It runs in each row, not just in the one that set the flag.
        test::set_read_only(dir / "b.vst3" / "Contents" / "Info.plist", false);
    }
}

TEST(Fingerprint, MembersAreOrderedComponentByComponent)
{
    // As whole strings "a-b" and "a.b" would come first: '-' and '.' are
    // below either separator.
    test::TempDir dir;
    auto root = dir / "Order.clap";
    fs::create_directories(root / "a");
    test::write_file(root / "a.b", "3");
    test::write_file(root / "a" / "b", "1");
    test::write_file(root / "a-b", "2");
    auto members = fingerprint(root);
    ASSERT_TRUE(members) << members.error().message;
    ASSERT_EQ(members->size(), 3u);
    // The first component "a" is a prefix of "a-b" and "a.b" and sorts before both, which puts a/b
    // first. Between the other two, '-' (0x2D) comes before '.' (0x2E).
    EXPECT_EQ((*members)[0].relative_path, fs::path("a") / "b");
    EXPECT_EQ((*members)[1].relative_path, fs::path("a-b"));
    EXPECT_EQ((*members)[2].relative_path, fs::path("a.b"));
    // The contents are numbered in the expected order, so the hash of "1" shows that path and
    // content stayed together.
    EXPECT_EQ((*members)[0].sha256, crypto::sha256("1"));
}

TEST(Fingerprint, SingleFileBundleIsOneMemberWithoutPath)
{
    test::TempDir dir;
    test::write_file(dir / "Synth.clap", "clap binary");
    auto members = fingerprint(dir / "Synth.clap");
    ASSERT_TRUE(members) << members.error().message;
    ASSERT_EQ(members->size(), 1u);
    // The file is the root itself, so there is no path below it. Its name is not in the member,
    // and a caller to whom the name matters has to compare it separately.
    EXPECT_TRUE((*members)[0].relative_path.empty());
    EXPECT_EQ((*members)[0].sha256, crypto::sha256("clap binary"));
}

TEST(Fingerprint, FolderOfEmptyFoldersHasNoMembers)
{
    test::TempDir dir;
    fs::create_directories(dir / "Hollow.vst3" / "Contents" / "Resources");
    auto members = fingerprint(dir / "Hollow.vst3");
    ASSERT_TRUE(members) << members.error().message;
    // No files is a success with an empty list at this level. Refusing such a bundle is left to
    // trusted_inventory_items.
    EXPECT_TRUE(members->empty());
}

TEST(Fingerprint, SystemErrorsCarryTheSystemText)
{
    test::TempDir dir;
    auto missing = fingerprint(dir / "Missing.vst3");
    ASSERT_FALSE(missing);
    // The expected text is fetched from the system for the same path, so the test does not depend
    // on its wording.
    EXPECT_EQ(missing.error().message, platform::link_metadata(dir / "Missing.vst3").error().message);
    EXPECT_FALSE(missing.error().message.empty());
    // The system's kind comes along, so that a caller can tell why.
    EXPECT_EQ(missing.error().kind, IoErrorKind::NotFound);
}

TEST(Fingerprint, EntryCapCountsFoldersAndFilesOfTheWholeBundle)
{
    // Two folders and three files spread over them: five entries.
    test::TempDir dir;
    auto root = dir / "Count.vst3";
    fs::create_directories(root / "one" / "two");
    test::write_file(root / "top", "");
    test::write_file(root / "one" / "mid", "");
    test::write_file(root / "one" / "two" / "low", "");
    BundleScanContext context;
    // Five entries pass a limit of 5 and fail a limit of 4, so the limit is inclusive and the
    // bundle's root folder is not counted.
    context.max_bundle_entries = 5;
    EXPECT_TRUE(fingerprint(root, context));
    context.max_bundle_entries = 4;
    EXPECT_EQ(error_of(fingerprint(root, context)), "bundle entry-count limit exceeded");
}

TEST(Fingerprint, DepthCapAllowsSixteenFoldersBelowTheRoot)
{
    // Sixteen nested folders pass and seventeen do not. The leaf lies in the deepest one, so the
    // single member found at depth 16 proves that the last permitted folder is still read.
    for (int depth : { 16, 17 }) {
        SCOPED_TRACE(depth);
        test::TempDir dir;
        fs::path folder = dir / "Deep.vst3";
        for (int i = 0; i < depth; ++i)
            folder /= "d";
        fs::create_directories(folder);
        test::write_file(folder / "leaf", "x");
        auto result = fingerprint(dir / "Deep.vst3");
        if (depth == 16) {
            ASSERT_TRUE(result) << result.error().message;
            EXPECT_EQ(result->size(), 1u);
        } else {
            EXPECT_EQ(error_of(result), "bundle directory-depth limit exceeded");
        }
    }
}

TEST(Fingerprint, MemberCapIsFiveHundredTwelveMebibytes)
{
    test::TempDir dir;
    auto root = dir / "Big.vst3";
    fs::create_directories(root);
    // Exactly at the limit is allowed, and the file is then hashed in full; one byte more is
    // refused.
    write_sparse(root / "exact", member_cap);
    EXPECT_TRUE(fingerprint(root));
    write_sparse(root / "exact", member_cap + 1);
    EXPECT_EQ(error_of(fingerprint(root)), "member size limit exceeded");
    // Read as it streams, whatever the listing said about its size.
    EXPECT_EQ(hash_bundle_member(root / "exact", 10).error().message, "member size limit exceeded");
    // The limit is the caller's, so the very file that the bundle scan refused can be hashed when
    // one more byte is allowed.
    EXPECT_TRUE(hash_bundle_member(root / "exact", member_cap + 1));
}

TEST(Fingerprint, SingleFileRootAboveMemberCapIsRefusedUnread)
{
    test::TempDir dir;
    write_sparse(dir / "Big.clap", member_cap + 1);
    // A file that is itself the root gets the bundle message, although it is measured against the
    // member limit.
    EXPECT_EQ(error_of(fingerprint(dir / "Big.clap")), "bundle size limit exceeded");
}

TEST(Fingerprint, BundleCapIsTwoGibibytesInAll)
{
    test::TempDir dir;
    auto root = dir / "Huge.vst3";
    fs::create_directories(root / "more");
    // Each file is exactly at the member limit, so none can be refused alone. These three and the
    // one in the subfolder make 4 * 512 MiB = 2 GiB, which is still allowed.
    for (int i = 0; i < 3; ++i)
        write_sparse(root / ("part" + std::to_string(i)), member_cap);
    write_sparse(root / "more" / "last", member_cap);
    auto exact = fingerprint(root);
    ASSERT_TRUE(exact) << exact.error().message;
    EXPECT_EQ(exact->size(), 4u);
    // One byte in a subfolder takes the total over the limit, which shows that the sum runs across
    // folders.
    test::write_file(root / "more" / "one-byte", "x");
    EXPECT_EQ(error_of(fingerprint(root)), "bundle size limit exceeded");
}

TEST(Fingerprint, HashingAFolderIsAChangedType)
{
    test::TempDir dir;
    fs::create_directories(dir / "was-a-file");
    // An entry listed as a file may have become a folder by the time it is hashed. Handing over a
    // folder directly tests that without having to race a scan.
    EXPECT_EQ(hash_bundle_member(dir / "was-a-file", member_cap).error().message, "member changed type during scan");
}

TEST(Fingerprint, LinkInsideABundleIsRefused)
{
    for (bool to_folder : { false, true }) {
        SCOPED_TRACE(to_folder ? "folder link" : "file link");
        test::TempDir dir;
        write_bundle(dir / "Linked.vst3");
        test::write_file(dir / "outside", "elsewhere");
        fs::create_directories(dir / "outside-folder");
        // The target exists in both rows, so the refusal is due to the link itself and not to a
        // target that cannot be found.
        HALVEX_MAKE_LINK_OR_SKIP(
            to_folder ? dir / "outside-folder" : dir / "outside", dir / "Linked.vst3" / "Contents" / "link", to_folder);
        // A link makes the whole bundle fail; it is not skipped while the rest is fingerprinted.
        EXPECT_EQ(error_of(fingerprint(dir / "Linked.vst3")), "symlink member present");
    }
}

TEST(Fingerprint, JunctionInsideABundleIsRefused)
{
    test::TempDir dir;
    write_bundle(dir / "Junction.vst3");
    fs::create_directories(dir / "target");
    // This reason is shown when the test is skipped, unless make_junction puts another in its
    // place.
    std::string why = "junctions are a Windows feature";
    if (!test::make_junction(dir / "target", dir / "Junction.vst3" / "Contents" / "j", &why)) GTEST_SKIP() << why;
    // Windows junctions are not symbolic links, but they also lead elsewhere and are refused with
    // the same message.
    EXPECT_EQ(error_of(fingerprint(dir / "Junction.vst3")), "symlink member present");
}

TEST(Fingerprint, LinkAsTheRootIsRefused)
{
    test::TempDir dir;
    write_bundle(dir / "Real.vst3");
    HALVEX_MAKE_LINK_OR_SKIP(dir / "Real.vst3", dir / "Link.vst3", true);
    // A link as the root has a message of its own, unlike a link further inside.
    EXPECT_EQ(error_of(fingerprint(dir / "Link.vst3")), "trusted extraction root must be a real file or directory");
    // Hashing never follows one either.
    test::write_file(dir / "file", "x");
    HALVEX_MAKE_LINK_OR_SKIP(dir / "file", dir / "file-link", false);
    EXPECT_EQ(hash_bundle_member(dir / "file-link", member_cap).error().message, "member changed type during scan");
}

TEST(TrustedInventory, OneEntryPerNameWithTheReleaseIdentity)
{
    test::TempDir dir;
    write_bundle(dir / "Synth.vst3");
    test::write_file(dir / "Synth.clap", "clap");
    Release release;
    release.version = "3.1.0";
    release.build = "77";
    release.channel = "beta";
    // The entries follow the order of the names given and are not sorted: Synth.vst3 stays ahead
    // of Synth.clap.
    auto items
        = trusted_inventory_items({ "Synth.vst3", "Synth.clap" }, "synth", "Halvex Synth", release, dir.path(), {});
    ASSERT_TRUE(items) << items.error().message;
    ASSERT_EQ(items->size(), 2u);
    const auto& vst3 = (*items)[0];
    EXPECT_EQ(vst3.bundle_name, "Synth.vst3");
    EXPECT_EQ(vst3.key, "synth");
    EXPECT_EQ(vst3.display_name, "Halvex Synth");
    EXPECT_EQ(vst3.version, "3.1.0");
    EXPECT_EQ(vst3.build, "77");
    EXPECT_EQ(vst3.channel, "beta");
    EXPECT_EQ(vst3.fingerprint, *fingerprint(dir / "Synth.vst3"));
    EXPECT_EQ((*items)[1].bundle_name, "Synth.clap");
}

TEST(TrustedInventory, FailuresBecomeLocalErrors)
{
    test::TempDir dir;
    fs::create_directories(dir / "Hollow.vst3" / "Contents");
    fs::path deep = dir / "Deep.clap";
    // Seventeen folders are one more than the depth limit allows, so Deep.clap fails before its
    // lack of files can matter.
    for (int i = 0; i < 17; ++i)
        deep /= "d";
    fs::create_directories(deep);
    test::write_file(dir / "Fine.clap", "x");
    struct Case {
        std::vector<std::string> names;
        std::string message;
    };
    // In the first row a good bundle ahead of the empty one does not save the list. In the second
    // both bundles are bad, and the depth message shows that names are taken in order and the
    // first failure is the one reported.
    const Case cases[] = {
        { { "Fine.clap", "Hollow.vst3" }, "verified extraction bundle is empty" },
        { { "Deep.clap", "Hollow.vst3" }, "bundle directory-depth limit exceeded" },
    };
    for (const auto& c : cases) {
        auto items = trusted_inventory_items(c.names, "k", "K", Release {}, dir.path(), {});
        ASSERT_FALSE(items);
        EXPECT_EQ(items.error().message, c.message);
        // Both failures arrive with the same kind and no code, so only the message tells a caller
        // which rule was broken.
        EXPECT_EQ(items.error().kind, ErrorKind::Local);
        EXPECT_EQ(items.error().code, "");
    }
}

}  // namespace
}  // namespace halvex
