#include "files/dirs.hpp"
#include "files/sibling_name.hpp"
#include "platform/path_text.hpp"
#include "platform/system.hpp"
#include "support/platform_setup.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

namespace halvex {
namespace {

std::string name_of(const std::filesystem::path& p)
{
    return *platform::path_to_utf8(p.filename());
}

TEST(SiblingName, CountsUpWithinOneSecond)
{
    test::TempDir dir;
    auto bundle = dir / "Foo.clap";
    auto first = unique_sibling_name_at(bundle, new_prefix, 1700000000);
    EXPECT_EQ(first.parent_path(), dir.path());
    EXPECT_EQ(name_of(first), "Foo.clap.halvex-new-1700000000");

    test::write_file(first, "");
    auto second = unique_sibling_name_at(bundle, new_prefix, 1700000000);
    EXPECT_EQ(name_of(second), "Foo.clap.halvex-new-1700000000-2");

    ASSERT_TRUE(create_dir_with_existing_ancestor(second));  // a folder takes the name too
    EXPECT_EQ(name_of(unique_sibling_name_at(bundle, new_prefix, 1700000000)), "Foo.clap.halvex-new-1700000000-3");

    // Another second, or another prefix, starts over.
    EXPECT_EQ(name_of(unique_sibling_name_at(bundle, new_prefix, 1700000001)), "Foo.clap.halvex-new-1700000001");
    EXPECT_EQ(name_of(unique_sibling_name_at(bundle, backup_prefix, 1700000000)), "Foo.clap.halvex-backup-1700000000");
}

TEST(SiblingName, ADanglingLinkCountsAsTaken)
{
    test::TempDir dir;
    auto bundle = dir / "Foo.vst3";
    auto first = unique_sibling_name_at(bundle, delete_prefix, 42);
    HALVEX_MAKE_LINK_OR_SKIP(dir / "nothing-here", first, false);
    EXPECT_EQ(name_of(unique_sibling_name_at(bundle, delete_prefix, 42)), "Foo.vst3.halvex-delete-42-2");
}

TEST(SiblingName, UsesTheCurrentUnixSeconds)
{
    test::TempDir dir;
    std::int64_t before = platform::unix_time_ms() / 1000;
    std::string name = name_of(unique_sibling_name(dir / "Bar.clap", backup_prefix));
    std::int64_t after = platform::unix_time_ms() / 1000;
    const std::string prefix = "Bar.clap.halvex-backup-";
    ASSERT_TRUE(name.starts_with(prefix)) << name;
    std::int64_t seconds = std::stoll(name.substr(prefix.size()));
    EXPECT_GE(seconds, before);
    EXPECT_LE(seconds, after);
}

TEST(SiblingName, KeepsNonAsciiNames)
{
    test::TempDir dir;
    auto bundle = dir / platform::path_from_utf8("Synth \xC3\xA9t\xC3\xA9.clap");
    EXPECT_EQ(name_of(unique_sibling_name_at(bundle, new_prefix, 7)), "Synth \xC3\xA9t\xC3\xA9.clap.halvex-new-7");
}

}  // namespace
}  // namespace halvex
