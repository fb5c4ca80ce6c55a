/*
 * Creates and removes real folders, files and links to pin down the edge cases of both operations.
 * Creation fills in the missing levels below an existing ancestor and fails if a file occupies one
 * of them. Removal counts a missing path as done, gets past read-only entries and deletes a link
 * without following it. The link tests therefore keep a file in the target folder and read it back
 * at the end.
 */
#include "files/dirs.hpp"
#include "platform/fs.hpp"
#include "support/platform_setup.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

namespace halvex {
namespace {

TEST(CreateDir, CreatesMissingAncestorsAndAcceptsAnExistingFolder)
{
    test::TempDir dir;
    auto deep = dir / "a" / "b" / "c";
    ASSERT_TRUE(create_dir_with_existing_ancestor(deep));
    EXPECT_EQ(platform::metadata(deep)->type, platform::FileType::Directory);
    EXPECT_TRUE(create_dir_with_existing_ancestor(deep));
}

TEST(CreateDir, AFileInTheWayIsAnError)
{
    test::TempDir dir;
    test::write_file(dir / "file", "x");
    EXPECT_FALSE(create_dir_with_existing_ancestor(dir / "file"));
    // The nearest existing ancestor is a file here, so finding one is not enough: it must be a
    // folder.
    auto below = create_dir_with_existing_ancestor(dir / "file" / "sub");
    EXPECT_FALSE(below);
}

TEST(CreateDir, WithoutAnyExistingAncestor)
{
    // A relative path whose first part is missing. Going up from it ends in an empty path and not
    // at a root, and the current folder does not count as an ancestor.
    auto made = create_dir_with_existing_ancestor("no-such-folder-anywhere-7f3a/sub");
    ASSERT_FALSE(made);
    EXPECT_EQ(made.error().message, "Directory has no existing ancestor");
}

TEST(RemovePath, MissingPathIsSuccess)
{
    test::TempDir dir;
    EXPECT_TRUE(remove_path(dir / "missing"));
}

TEST(RemovePath, RemovesTreesWithReadOnlyFiles)
{
    test::TempDir dir;
    auto bundle = dir / "Foo.vst3";
    ASSERT_TRUE(create_dir_with_existing_ancestor(bundle / "Contents" / "x86_64-win"));
    test::write_file(bundle / "Contents" / "x86_64-win" / "Foo.vst3", "binary");
    test::write_file(bundle / "desktop.ini", "x");
    // Windows refuses to delete a file that carries the read-only attribute, so removal has to
    // clear it at every depth.
    test::set_read_only(bundle / "Contents" / "x86_64-win" / "Foo.vst3", true);
    test::set_read_only(bundle / "desktop.ini", true);
#ifdef _WIN32
    // On POSIX, a folder without write permission would keep its entries from being deleted, which
    // is a different case from this attribute.
    test::set_read_only(bundle / "Contents", true);  // folders carry the attribute too
#endif
    test::write_file(dir / "single.clap", "file");
    test::set_read_only(dir / "single.clap", true);

    ASSERT_TRUE(remove_path(bundle));
    EXPECT_FALSE(test::present(bundle));
    ASSERT_TRUE(remove_path(dir / "single.clap"));
    EXPECT_FALSE(test::present(dir / "single.clap"));
}

TEST(RemovePath, ALinkToAFolderGoesAndTheFolderStays)
{
    test::TempDir dir;
    ASSERT_TRUE(create_dir_with_existing_ancestor(dir / "target" / "sub"));
    test::write_file(dir / "target" / "sub" / "keep.txt", "keep");
    HALVEX_MAKE_LINK_OR_SKIP(dir / "target", dir / "link", true);
    // Inside a folder being removed, a link is an entry too.
    ASSERT_TRUE(create_dir_with_existing_ancestor(dir / "outer"));
    HALVEX_MAKE_LINK_OR_SKIP(dir / "target", dir / "outer" / "inner-link", true);

    // Following either link would delete `keep.txt`, which lies one folder down in the target, so
    // the read at the end covers both removals.
    ASSERT_TRUE(remove_path(dir / "link"));
    EXPECT_FALSE(test::present(dir / "link"));
    ASSERT_TRUE(remove_path(dir / "outer"));
    EXPECT_FALSE(test::present(dir / "outer"));
    EXPECT_EQ(test::read_file(dir / "target" / "sub" / "keep.txt"), "keep");
}

#ifdef _WIN32
TEST(RemovePath, AJunctionGoesAndItsTargetStays)
{
    test::TempDir dir;
    ASSERT_TRUE(create_dir_with_existing_ancestor(dir / "target"));
    test::write_file(dir / "target" / "keep.txt", "keep");
    std::string why;
    if (!test::make_junction(dir / "target", dir / "junction", &why)) GTEST_SKIP() << why;
    // A junction has to be reported as a link, or removal would take it for an ordinary folder and
    // descend into the target.
    ASSERT_TRUE(platform::link_metadata(dir / "junction")->is_link);
    ASSERT_TRUE(remove_path(dir / "junction"));
    EXPECT_FALSE(test::present(dir / "junction"));
    EXPECT_EQ(test::read_file(dir / "target" / "keep.txt"), "keep");
}
#endif

}  // namespace
}  // namespace halvex
