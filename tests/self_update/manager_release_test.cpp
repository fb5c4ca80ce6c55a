/*
 * Feeds lists of releases and an offered row to select_manager_installer and checks which entry
 * comes back, or that the update is reported as gone. The builders start from a release that
 * matches in full, and the cases then change a few fields so that a refusal can be traced to one
 * rule. The expected results take 1.0.5 as the running version.
 */
#include "self_update/manager_release.hpp"

#include <gtest/gtest.h>
#include <optional>

namespace halvex {
namespace {

// An empty name is derived from the version, so "1.0.6" becomes "halvex-manager-1.0.6-setup.exe".
// A given name replaces it, which is how the cases make files that are no installers.
Release manager(std::string version, std::string name = "", std::string channel = "stable")
{
    Release r;
    r.id = "00000000-0000-4000-8000-000000000001";
    r.name = name.empty() ? "halvex-manager-" + version + "-setup.exe" : name;
    r.sha256 = std::string(64, 'a');
    r.url = "https://example.test/files/" + r.name;
    // The move has to come after the name is built, which still reads version.
    r.version = std::move(version);
    r.build = "1";
    r.display_name = "Halvex Manager";
    r.platform = "windows";
    r.arch = "x86_64";
    r.card_id = "manager";
    r.channel = std::move(channel);
    return r;
}

// Works on its own copy of the release, so the argument can be reused.
Release with(Release r, std::string platform, std::string arch = "x86_64")
{
    r.platform = std::move(platform);
    r.arch = std::move(arch);
    return r;
}

struct SelectionCase {
    const char* what;
    std::vector<Release> releases;
    Release row;
    // Index 0 is a valid answer, so "none" needs the optional and not a zero.
    std::optional<std::size_t> chosen;  // index into releases; nullopt: no longer available
};

TEST(ManagerRelease, PicksTheInstallerOfTheOfferedVersionNewerThanTheRunningManager)
{
    // Keeps an installer's file name and a far newer version, so only its card can rule it out.
    Release reverb = manager("9.0.0");
    reverb.card_id = "reverb";
    reverb.display_name = "Halvex Reverb";
    // Stable beats a higher beta: for the row 1.0.7-beta.1 the answer is 1.0.6 at index 1. A beta
    // is chosen when no stable release is listed, and 1.0.6-beta.1 counts as newer than 1.0.5.
    // Build metadata is ignored, so 1.0.5+2 ranks equal to 1.0.5 and is not offered.
    const SelectionCase cases[] = {
        { "newer stable", { manager("1.0.6") }, manager("1.0.6"), 0 },
        { "the running version", { manager("1.0.5") }, manager("1.0.5"), std::nullopt },
        { "older", { manager("1.0.4") }, manager("1.0.4"), std::nullopt },
        { "build metadata does not count", { manager("1.0.5+2") }, manager("1.0.5+2"), std::nullopt },
        { "a pre-release of the next version is newer", { manager("1.0.6-beta.1", "", "beta") },
            manager("1.0.6-beta.1"), 0 },
        { "the offered version is the stable one, not the newest",
            { manager("1.0.7-beta.1", "", "beta"), manager("1.0.6") }, manager("1.0.7-beta.1"), 1 },
        { "a file that is no installer is skipped", { manager("1.0.6", "halvex-manager-1.0.6.zip"), manager("1.0.6") },
            manager("1.0.6"), 1 },
        { "only a file that is no installer", { manager("1.0.6", "halvex-manager-1.0.6-setup.msi") }, manager("1.0.6"),
            std::nullopt },
        { "platform differing in case is not the row's", { with(manager("1.0.6"), "Windows"), manager("1.0.6") },
            manager("1.0.6"), 1 },
        { "only a platform differing in case", { with(manager("1.0.6"), "Windows") }, manager("1.0.6"), std::nullopt },
        { "arch differing in spelling", { with(manager("1.0.6"), "windows", "amd64") }, manager("1.0.6"),
            std::nullopt },
        { "the row's own platform and arch words", { with(manager("1.0.6"), "windows-x64", "amd64") },
            with(manager("1.0.6"), "windows-x64", "amd64"), 0 },
        { "the catalog is the Windows one", { with(manager("1.0.6"), "linux") }, with(manager("1.0.6"), "linux"),
            std::nullopt },
        { "no Manager product at all", { reverb }, manager("1.0.6"), std::nullopt },
        { "no releases", {}, manager("1.0.6"), std::nullopt },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto chosen = select_manager_installer(c.releases, c.row);
        if (c.chosen) {
            ASSERT_TRUE(chosen) << chosen.error().message;
            // Compares whole releases, which tells apart entries that share a version and differ
            // only in name or platform.
            EXPECT_EQ(*chosen, c.releases[*c.chosen]);
        } else {
            ASSERT_FALSE(chosen);
            EXPECT_EQ(chosen.error(), AppError::local(manager_update_gone_message));
        }
    }
}

TEST(ManagerRelease, TheFirstMatchInManifestOrderWins)
{
    Release first = manager("1.0.6");
    Release second = manager("1.0.6");
    // The id is the only difference between the two entries, so it alone shows which one was
    // picked.
    second.id = "00000000-0000-4000-8000-000000000002";
    auto chosen = select_manager_installer({ first, second }, manager("1.0.6"));
    ASSERT_TRUE(chosen);
    EXPECT_EQ(chosen->id, first.id);
}

}  // namespace
}  // namespace halvex
