// The entries of the row actions menu for each state of a row.

#include "list_fixtures.hpp"
#include "ui/panels/list/row_menu.hpp"

#include <gtest/gtest.h>

namespace halvex::ui {
namespace {

using test::installed;
using test::release;

// A menu entry flattened to plain values, with its action turned into text, so a whole menu is
// compared in one ==, order included.
struct Entry {
    std::string text;
    bool danger;
    std::string action;
    bool operator==(const Entry&) const = default;
};

std::vector<Entry> entries(const CatalogEntry& row)
{
    std::vector<Entry> out;
    for (const auto& e : row_menu_entries(row))
        out.push_back({ e.text, e.danger, test::action_text(e.action) });
    return out;
}

// Builds a row whose copies are exactly those asked for. The order of versions matters to callers,
// which pick the offered release by index.
CatalogEntry row(std::vector<Release> versions, std::optional<std::string> main, std::vector<std::string> sides = {})
{
    CatalogEntry r = test::product("Alpha Synth", main ? OfferState::UpToDate : OfferState::Install, versions);
    // Cleared first, so that a main copy exists only when main names one, whatever the fixture put
    // there.
    r.main_copy.reset();
    if (main) r.main_copy = installed(r, *main);
    for (auto& v : sides)
        r.side_copies.push_back(installed(r, v, true));
    return r;
}

// GoogleTest finds this by argument-dependent lookup and uses it to print entries when a
// comparison of menus fails.
void PrintTo(const Entry& e, std::ostream* os)
{
    *os << "{" << e.text << (e.danger ? " (danger)" : "") << " -> " << e.action << "}";
}

TEST(RowMenu, NotInstalledOffersTheNewestDownloadableReleaseOfEachOtherChannel)
{
    // Two betas are listed, but only the first, 2.1-beta.2, may appear. With no main copy the
    // wording is "Install", and neither "Repair" nor "Uninstall" is shown.
    CatalogEntry r = row({ release("Alpha Synth", "2.1-beta.2", "beta"), release("Alpha Synth", "2.1-beta.1", "beta"),
                             release("Alpha Synth", "2.0") },
        std::nullopt);
    r.offered = r.versions[2];  // offered as the stable 2.0
    EXPECT_EQ(entries(r),
        (std::vector<Entry> {
            { "Find existing installation", false, "FindExistingInstallation alpha-synth" },
            { "Install beta 2.1-beta.2", false, "RequestVersionOperation alpha-synth 2.1-beta.2 install" },
            { "All versions", false, "ShowVersions alpha-synth" },
        }));
}

TEST(RowMenu, InstalledOffersSwitchesRepairAndUninstall)
{
    // The installed 2.0 makes stable the current channel, so 1.9, stable as well, gets no switch
    // entry of its own.
    CatalogEntry r = row({ release("Alpha Synth", "2.2-alpha.1", "alpha"), release("Alpha Synth", "2.1-beta.1", "beta"),
                             release("Alpha Synth", "2.0"), release("Alpha Synth", "1.9") },
        "2.0");
    r.offered = r.versions[2];
    EXPECT_EQ(entries(r),
        (std::vector<Entry> {
            { "Switch to alpha 2.2-alpha.1", false, "RequestVersionOperation alpha-synth 2.2-alpha.1 install" },
            { "Switch to beta 2.1-beta.1", false, "RequestVersionOperation alpha-synth 2.1-beta.1 install" },
            { "All versions", false, "ShowVersions alpha-synth" },
            { "Repair", false, "RequestOperation alpha-synth repair" },
            { "Uninstall", true, "RequestOperation alpha-synth uninstall" },
        }));
}

TEST(RowMenu, TheInstalledReleaseSetsTheCurrentChannelEvenWithoutAUrl)
{
    // Installed from beta 1.9-beta.3, which is no longer downloadable; the
    // offer is the stable 2.0. Beta is the current channel, so stable is the
    // other one, and there is nothing to repair from.
    CatalogEntry r = row({ release("Alpha Synth", "2.0"), release("Alpha Synth", "1.9-beta.4", "beta"),
                             release("Alpha Synth", "1.9-beta.3", "beta", false) },
        "1.9-beta.3");
    // 1.9-beta.4 is downloadable and newer than the installed beta, yet it is absent, because
    // switches lead only to other channels. "Repair" is missing since 1.9-beta.3 has no url.
    EXPECT_EQ(entries(r),
        (std::vector<Entry> {
            { "Switch to stable 2.0", false, "RequestVersionOperation alpha-synth 2.0 install" },
            { "All versions", false, "ShowVersions alpha-synth" },
            { "Uninstall", true, "RequestOperation alpha-synth uninstall" },
        }));
}

TEST(RowMenu, VersionsInstalledAsSideCopiesOrTheMainCopyAreNotOfferedAgain)
{
    CatalogEntry r = row({ release("Alpha Synth", "2.1-beta.2", "beta"), release("Alpha Synth", "2.1-beta.1", "beta"),
                             release("Alpha Synth", "2.0-alpha", "alpha"), release("Alpha Synth", "1.0") },
        std::nullopt, { "2.1-beta.2" });
    // With no main copy the offered release decides the current channel: 1.0 is stable, so no
    // stable release is among the results.
    r.offered = r.versions[3];
    auto got = other_channel_releases(r);
    // Asserted rather than expected, because the lines below index into the result.
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].version, "2.1-beta.1") << "the side copy's version is skipped, the next beta kept";
    EXPECT_EQ(got[1].version, "2.0-alpha");

    CatalogEntry main_is_beta
        = row({ release("Alpha Synth", "2.1-beta.2", "beta"), release("Alpha Synth", "1.0") }, "2.1-beta.2");
    // The offer is stable here while the main copy is beta. The main copy wins; otherwise stable
    // 1.0 would be left out and the beta proposed.
    main_is_beta.offered = main_is_beta.versions[1];
    auto switches = other_channel_releases(main_is_beta);
    ASSERT_EQ(switches.size(), 1u);
    EXPECT_EQ(switches[0].version, "1.0") << "beta is current; its own release is not a switch";
}

TEST(RowMenu, ChannelsCompareExactlyAndUndownloadableReleasesAreSkipped)
{
    // "Beta" and "beta" count as two channels, so both give a result. In "beta" the 2.9 cannot be
    // downloaded and the search goes on to 2.8.
    CatalogEntry r = row({ release("Alpha Synth", "3.0", "Beta"), release("Alpha Synth", "2.9", "beta", false),
                             release("Alpha Synth", "2.8", "beta"), release("Alpha Synth", "2.0") },
        std::nullopt);
    r.offered = r.versions[3];
    auto got = other_channel_releases(r);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].channel, "Beta");
    EXPECT_EQ(got[1].version, "2.8");
}

}  // namespace
}  // namespace halvex::ui
