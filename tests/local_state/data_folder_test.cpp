/*
 * Exercises opening the protected data folder and the walk that judges its tree, mostly on real
 * folders under a temporary directory. The DataFolder tests go through
 * open_protected_data_root_at, the ProtectedTree tests hand check_protected_tree checks of their
 * own, and the DataFolderError tests turn errors built by hand into the start-up error. Tests that
 * need a populated folder open it once to create it, change it, then open it again. The recording
 * check writes to one static list, so a test that uses it clears the list before the walk.
 */
#include "files/dirs.hpp"
#include "local_state/data_folder.hpp"
#include "platform/fault_injection.hpp"
#include "platform/fs.hpp"
#include "platform/path_text.hpp"
#include "support/platform_setup.hpp"
#include "support/temp_dir.hpp"

#include <algorithm>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace halvex {
namespace {

using std::filesystem::path;

#ifdef _WIN32
// Windows files symbolic links and junctions alike under reparse points, so the wording differs by
// platform. The path is appended directly, which is why the colon and space belong to the
// constant.
constexpr const char* link_message = "Reparse point inside protected data directory: ";
#else
constexpr const char* link_message = "Symbolic link inside protected data directory: ";
#endif

// The folder walk under test with the system's own judgement where the system
// reports security as it is. Wine makes file security up from Unix mode bits,
// so on Windows the judgement is tested on descriptors instead
// (platform/win32/security_descriptor_test.cpp) and accepted here.
SecurityChecks walk_checks()
{
#ifdef _WIN32
    // With both checks accepting whatever they are handed, a refusal on Windows has to come from
    // the walk itself, such as a link it meets, and not from a judgement on owner or permissions.
    auto accept = [](const platform::ProtectedEntry&, const path&) -> IoResult<void> { return {}; };
    return SecurityChecks { accept, accept };
#else
    // Default-constructed checks leave the built-in judgement in place, so the folders these tests
    // make must really pass it.
    return SecurityChecks {};
#endif
}

void expect_local_error(const Result<DataRoot>& result, const std::string& message)
{
    // ASSERT_FALSE returns from this helper only, not from the calling test. That is enough here,
    // since the lines below read an error that exists only when there is no value. The path is
    // evaluated only when the assertion fails.
    ASSERT_FALSE(result.has_value()) << "accepted " << platform::path_display(result->path);
    EXPECT_EQ(result.error().kind, ErrorKind::Local);
    EXPECT_EQ(result.error().code, "");
    EXPECT_EQ(result.error().message, message);
}

TEST(DataFolder, FirstStartCreatesTheFolderAndTheNextStartAcceptsIt)
{
    test::TempDir base;
    auto root = base / "HalvexManager";
    {
        // The block ends the life of the first result, handle included, before the second open, so
        // that one meets the folder as a later start of the program would.
        auto first = open_protected_data_root_at(base.path(), walk_checks());
        ASSERT_TRUE(first) << first.error().message;
        EXPECT_EQ(first->path, root);
        EXPECT_TRUE(first->handle.is_open());
        EXPECT_EQ(platform::link_metadata(root)->type, platform::FileType::Directory);
    }
    // What the program keeps there later: files and folders of its own.
    ASSERT_TRUE(create_dir_with_existing_ancestor(root / "staging" / "stage-1"));
    test::write_file(root / "settings.json", "{}");
    test::write_file(root / "staging" / "stage-1" / "a.bin", "x");

    auto next = open_protected_data_root_at(base.path(), walk_checks());
    ASSERT_TRUE(next) << next.error().message;
    EXPECT_EQ(next->path, root);
    // Opening an existing folder must leave its contents alone.
    EXPECT_EQ(test::read_file(root / "settings.json"), "{}");
}

TEST(DataFolder, RootThatIsAFileIsRefused)
{
    test::TempDir base;
    test::write_file(base / "HalvexManager", "not a folder");
    // The default checks serve on either platform, because the expected message is about the type
    // of the entry and not its security.
    expect_local_error(open_protected_data_root_at(base.path()),
        "Protected data root is not a directory: " + platform::path_display(base / "HalvexManager"));
    EXPECT_EQ(test::read_file(base / "HalvexManager"), "not a folder");
}

TEST(DataFolder, MissingBaseFolderCannotBeCreatedIn)
{
    test::TempDir base;
    auto result = open_protected_data_root_at(base / "missing");
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind, ErrorKind::Local);
    // Only the start is compared, since the rest of the message varies with the system.
    EXPECT_TRUE(result.error().message.starts_with("Cannot create protected data directory: "))
        << result.error().message;
    // Opening creates the root itself but not the folder above it, so a failed open must not leave
    // a new base behind.
    EXPECT_FALSE(test::present(base / "missing"));
}

TEST(DataFolder, RootThatIsALinkIsRefusedAndNotFollowed)
{
    test::TempDir base;
    ASSERT_TRUE(create_dir_with_existing_ancestor(base / "elsewhere"));
    // The link leads to an existing folder, so following it would have given a usable root. The
    // error has to name the link, not "elsewhere".
    HALVEX_MAKE_LINK_OR_SKIP(base / "elsewhere", base / "HalvexManager", true);
    expect_local_error(open_protected_data_root_at(base.path(), walk_checks()),
        link_message + platform::path_display(base / "HalvexManager"));
}

// A link anywhere in the tree refuses the whole folder, whatever it points to.
TEST(DataFolder, LinkBelowTheRootIsRefused)
{
    struct Case {
        const char* name;
        const char* link;  // relative to the data folder
        // A relative target counts from the folder holding the link: "../../settings.json" in
        // staging/deep lands on settings.json in the data folder, and "../outside" in the data
        // folder lands beside it.
        const char* target;
        bool to_folder;
    };
    const Case cases[] = {
        { "to a folder outside", "link", "../outside", true },
        { "to a file inside", "staging/deep/file-link", "../../settings.json", false },
        { "dangling", "staging/gone", "nothing-here", false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own base, so a link left by one case cannot cause the refusal
        // expected in the next.
        test::TempDir base;
        auto root = base / "HalvexManager";
        // The first open makes the root, rather than the test by hand, so it starts out as one the
        // second open would accept and the link is the only thing wrong with it.
        ASSERT_TRUE(open_protected_data_root_at(base.path(), walk_checks()));
        ASSERT_TRUE(create_dir_with_existing_ancestor(root / "staging" / "deep"));
        ASSERT_TRUE(create_dir_with_existing_ancestor(base / "outside"));
        test::write_file(root / "settings.json", "{}");
        // The target goes in as written. "nothing-here" is never created, so that refusal cannot
        // depend on examining what the link leads to.
        HALVEX_MAKE_LINK_OR_SKIP(path(c.target), root / path(c.link), c.to_folder);
        expect_local_error(open_protected_data_root_at(base.path(), walk_checks()),
            link_message + platform::path_display(root / path(c.link)));
    }
}

#ifdef _WIN32
TEST(DataFolder, JunctionBelowTheRootIsRefused)
{
    test::TempDir base;
    auto root = base / "HalvexManager";
    ASSERT_TRUE(open_protected_data_root_at(base.path(), walk_checks()));
    ASSERT_TRUE(create_dir_with_existing_ancestor(base / "outside"));
    std::string why;
    // A system that will not make the junction skips the test with the reason instead of failing
    // it.
    if (!test::make_junction(base / "outside", root / "junction", &why)) GTEST_SKIP() << why;
    expect_local_error(open_protected_data_root_at(base.path(), walk_checks()),
        link_message + platform::path_display(root / "junction"));
}
#endif

// The checks below are plain functions without state, so the paths they see go to this static
// list. It outlives each test: clear it before a walk, and copy it before changing its order.
std::vector<path>& visited()
{
    static std::vector<path> v;
    return v;
}

// Accepts whatever it is given and notes the path, so the list shows which entries were judged and
// in what order.
IoResult<void> record_security(const platform::ProtectedEntry&, const path& p)
{
    visited().push_back(p);
    return {};
}

// Refuses by file name alone, two folders down at b/c/deep.bin, so the error has to travel up
// through the walk to the caller.
IoResult<void> refuse_deep_file(const platform::ProtectedEntry&, const path& p)
{
    if (p.filename() == "deep.bin") return std::unexpected(security_finding(SecurityFinding::UntrustedGrant, p));
    return {};
}

TEST(ProtectedTree, JudgesEveryEntryOnceAndEachFolderBeforeItsEntries)
{
    test::TempDir dir;
    // Folders stand before their contents, so each exists by the time something is put in it. An
    // extension marks a file: "b/d.txt" is written, "e/f" becomes an empty folder.
    const std::vector<path> entries = { "a.json", "b", "b/c", "b/c/deep.bin", "b/d.txt", "e", "e/f" };
    for (const auto& e : entries) {
        if (e.has_extension())
            test::write_file(dir / e, "x");
        else
            ASSERT_TRUE(create_dir_with_existing_ancestor(dir / e));
    }
    visited().clear();
    ASSERT_TRUE(check_protected_tree(dir.path(), record_security));

    std::vector<path> expected;
    for (const auto& e : entries)
        expected.push_back(dir / e);
    // The copy keeps the recorded order for the loop and is sorted afterwards. Siblings may come
    // in any order, so only parent before child is checked on the raw sequence. Sorting keeps
    // duplicates, so an entry judged twice still makes the lists differ.
    auto seen = visited();
    for (std::size_t i = 0; i < seen.size(); ++i) {
        // Depth first: an entry comes after the folder holding it.
        auto parent = std::find(seen.begin(), seen.end(), seen[i].parent_path());
        // Entries directly in the top folder have no recorded parent, as the walk does not hand
        // that folder to the check. For the others, a parent that was never recorded makes find
        // return the end, whose index is seen.size() and fails the comparison.
        if (seen[i].parent_path() != dir.path()) {
            EXPECT_LT(parent - seen.begin(), static_cast<long>(i)) << seen[i];
        }
    }
    std::sort(seen.begin(), seen.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(seen, expected);

    auto refused = check_protected_tree(dir.path(), refuse_deep_file);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message,
        "Protected data object grants access to an untrusted principal: "
            + platform::path_display(dir / "b" / "c" / "deep.bin"));
    EXPECT_EQ(refused.error().io_kind(), IoErrorKind::UnsafeSecurity);
}

TEST(ProtectedTree, EmptyFolderPasses)
{
    test::TempDir dir;
    visited().clear();
    EXPECT_TRUE(check_protected_tree(dir.path(), record_security));
    EXPECT_TRUE(visited().empty());
}

TEST(DataFolderError, EachFindingIsOneSentenceWithTheEntryItNames)
{
    // The path is only used as text, so no such file has to exist.
    const path entry = platform::path_from_utf8("/data/HalvexManager/settings.json");
    const std::string shown = platform::path_display(entry);
    const std::pair<SecurityFinding, std::string> cases[] = {
        { SecurityFinding::UnsafeRootOwner, "Protected data root has unsafe owner" },
        { SecurityFinding::UnsafeOwner, "Protected data object has unsafe owner" },
        { SecurityFinding::UnexpectedRootPermissions, "Protected data root has unexpected permissions" },
        { SecurityFinding::UnexpectedRootDacl, "Protected data root has unexpected DACL" },
        { SecurityFinding::UnsafeAce, "Protected data object has unsafe ACE" },
        { SecurityFinding::UntrustedGrant, "Protected data object grants access to an untrusted principal" },
        { SecurityFinding::SymbolicLink, "Symbolic link inside protected data directory" },
        { SecurityFinding::ReparsePoint, "Reparse point inside protected data directory" },
    };
    for (const auto& [finding, sentence] : cases) {
        SCOPED_TRACE(sentence);
        // The finding takes two steps: security_finding makes an I/O error of it, and
        // data_folder_error turns that into the start-up error. SymbolicLink, for example, comes
        // out as its sentence, a colon and the shown path, with the I/O kind still readable.
        AppError e = data_folder_error(security_finding(finding, entry));
        EXPECT_EQ(e.message, sentence + ": " + shown);
        EXPECT_EQ(e.kind, ErrorKind::Local);
        EXPECT_EQ(e.code, "");
        EXPECT_EQ(e.io_kind(), IoErrorKind::UnsafeSecurity);
    }
    // Findings about the descriptor as a whole name no entry.
    EXPECT_EQ(data_folder_error(security_finding(SecurityFinding::UnprotectedRootDacl)).message,
        "Protected data root DACL is not protected");
    EXPECT_EQ(data_folder_error(security_finding(SecurityFinding::InvalidDacl)).message,
        "Protected data object has a null or invalid DACL");
}

// The system's own code comes up to the start-up error, so that a refusal of
// access can be told from any other failure without reading the text.
TEST(DataFolder, ASystemFailureKeepsItsKindAndCodeUpToTheStartUpError)
{
    test::TempDir base;
    fault::Scope scope;
    // Arming comes before the open and hits the first call of that operation. The base folder
    // exists, so the failure expected below can come only from here.
    fault::arm_fail_nth_of("create_protected_directory", 1,
        IoError { IoErrorKind::PermissionDenied, 5, "Access is denied. (os error 5)" });
    auto opened = open_protected_data_root_at(base.path());
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.error().kind, ErrorKind::Local);
    EXPECT_EQ(opened.error().io_kind(), IoErrorKind::PermissionDenied);
    // The number comes through unchanged even though the text gains a prefix.
    EXPECT_EQ(opened.error().os_code(), 5);
    EXPECT_TRUE(opened.error().message.starts_with("Cannot create protected data directory: "))
        << opened.error().message;
}

TEST(DataFolderError, ASystemFailureKeepsItsTextKindAndCode)
{
    IoError denied { IoErrorKind::PermissionDenied, 13, "Cannot open protected data entry: Permission denied" };
    AppError e = data_folder_error(denied);
    // This error already carries a full sentence, so the conversion must pass the text on without
    // adding to it.
    EXPECT_EQ(e.message, denied.message);
    EXPECT_EQ(e.kind, ErrorKind::Local);
    EXPECT_EQ(e.io_kind(), IoErrorKind::PermissionDenied);
    EXPECT_EQ(e.os_code(), 13);
}

}  // namespace
}  // namespace halvex
