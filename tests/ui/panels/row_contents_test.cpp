// What a release row shows and queues, from the entry and the state alone.

#include "list_fixtures.hpp"
#include "ui/panels/list/row_contents.hpp"

#include <gtest/gtest.h>

namespace halvex::ui {
namespace {

using test::action_text;
using test::list_state;
using test::product;

// Calls the functions that decide a release row's button, badge, running label, progress, sizes
// and colours directly, without drawing a frame, and compares their results with literal values.
// The fixtures build a CatalogEntry and a UiState that lists it; a test then changes one part of
// either and asks again. The row and the state are separate arguments, so a change to one does not
// have to be copied into the other.
CatalogEntry side_copies_only()
{
    CatalogEntry row = product("Night Tape", OfferState::UpToDate);
    row.main_copy.reset();
    row.side_copies = { test::installed(row, "0.8", true) };
    row.offered.url.clear();
    return row;
}

// Drops the main copy but keeps the UpToDate offer. The table below still expects an enabled
// "Uninstall" for it, while the row with a side copy and no url gets "Versions".
CatalogEntry nothing_installed_up_to_date()
{
    CatalogEntry row = product("Night Tape", OfferState::UpToDate);
    row.main_copy.reset();
    return row;
}

TEST(RowContents, StatusButtonFollowsTheOfferAndTheInstalledCopies)
{
    struct {
        const char* what;
        CatalogEntry row;
        const char* text;
        RowButtonStyle style;
        bool enabled;
        const char* action;
    } cases[] = {
        { "not installed", product("Alpha Synth", OfferState::Install), "Install", RowButtonStyle::Dark, true,
            "RequestOperation alpha-synth install" },
        { "newer release", product("Alpha Synth", OfferState::Update), "Update", RowButtonStyle::Light, true,
            "RequestOperation alpha-synth update" },
        { "up to date", product("Alpha Synth", OfferState::UpToDate), "Uninstall", RowButtonStyle::Quiet, true,
            "RequestOperation alpha-synth uninstall" },
        { "only side copies", side_copies_only(), "Versions", RowButtonStyle::Quiet, true, "ShowVersions night-tape" },
        { "up to date with no copy at all", nothing_installed_up_to_date(), "Uninstall", RowButtonStyle::Quiet, true,
            "RequestOperation night-tape uninstall" },
        { "the Manager with an update", test::manager_row(OfferState::Update), "Update", RowButtonStyle::Light, true,
            "RequestOperation halvex-manager update" },
        { "the Manager up to date", test::manager_row(OfferState::UpToDate), "Up to date", RowButtonStyle::Quiet, false,
            "" },
    };
    for (const auto& c : cases) {
        // The state lists just the row under test, so no other row can influence the button.
        UiState state = list_state({ c.row });
        auto b = status_button(c.row, state);
        // An assertion, because the next lines dereference b, which is undefined for an empty
        // optional. A failure here ends the whole test, so later cases are not reached.
        ASSERT_TRUE(b) << c.what;
        EXPECT_EQ(b->text, c.text) << c.what;
        EXPECT_EQ(b->style, c.style) << c.what;
        EXPECT_EQ(b->enabled, c.enabled) << c.what;
        // A button without an action compares as the empty string. The Manager row that is up to
        // date relies on this: it is disabled and carries no action.
        EXPECT_EQ(b->action ? action_text(*b->action) : "", c.action) << c.what;
        // The spoken label adds the product's name to the button text, for example "Install Alpha
        // Synth", so buttons with the same text can be told apart by ear.
        EXPECT_EQ(b->accessible_label, std::string(c.text) + " " + c.row.display_name) << c.what;
    }
}

TEST(RowContents, EveryButtonIsDisabledWhileAUserTaskRuns)
{
    for (auto offer : { OfferState::Install, OfferState::Update, OfferState::UpToDate }) {
        CatalogEntry row = product("Alpha Synth", offer);
        UiState state = list_state({ row });
        // Row and state stay the same between the two checks and just the busy flag changes, so
        // the flag alone accounts for the disabled button.
        state.task.busy = TaskKind::Refresh;
        EXPECT_FALSE(status_button(row, state)->enabled) << static_cast<int>(offer);
        state.task.busy = std::nullopt;
        EXPECT_TRUE(status_button(row, state)->enabled) << static_cast<int>(offer);
    }
    EXPECT_EQ(more_actions_label(product("Alpha Synth", OfferState::Install)), "More actions for Alpha Synth");
}

// Before any list was loaded nothing is known about a newer Manager; the
// other rows come from a list, so they always have one.
TEST(RowContents, TheManagerClaimsNothingWithoutAReleaseList)
{
    for (auto offer : { OfferState::UpToDate, OfferState::Update }) {
        CatalogEntry row = test::manager_row(offer);
        UiState state = list_state({ row });
        EXPECT_TRUE(status_button(row, state)) << static_cast<int>(offer);
        // Only the manifest goes; the row still carries its offer. The button must therefore
        // depend on the loaded list and not on the offer alone.
        state.manifest.reset();
        EXPECT_FALSE(status_button(row, state)) << static_cast<int>(offer);
    }
}

TEST(RowContents, BadgeOnlyForDownloadableAlphaOrBetaReleasesOfTesters)
{
    // The first two cases show the badge. The others change one field of the first case each, so a
    // failure names the condition that was lost. "Beta" shows that the channel is compared with
    // its case.
    struct {
        const char* channel;
        bool tester, downloadable, manifest, shown;
    } cases[] = {
        { "beta", true, true, true, true },
        { "alpha", true, true, true, true },
        { "beta", false, true, true, false },
        { "beta", true, false, true, false },
        { "beta", true, true, false, false },
        { "stable", true, true, true, false },
        { "Beta", true, true, true, false },
    };
    for (const auto& c : cases) {
        // The version stays "2.0-b1" in the "stable" case too, where no badge is expected, so the
        // badge follows the channel and not the version text.
        CatalogEntry row = product(
            "Alpha Synth", OfferState::Install, { test::release("Alpha Synth", "2.0-b1", c.channel, c.downloadable) });
        UiState state = list_state({ row }, c.tester);
        if (!c.manifest) state.manifest.reset();
        EXPECT_EQ(badge_shown(row, state), c.shown) << c.channel << " tester " << c.tester;
    }
}

TEST(RowContents, RunningIsTheRowOfTheOperationByItsExactKey)
{
    CatalogEntry row = product("Alpha Synth", OfferState::Install);
    UiState state = list_state({ row });
    EXPECT_FALSE(row_running(row, state));
    state.task.running_operation = RunningOperation { "alpha-synth", OperationKind::Repair };
    EXPECT_TRUE(row_running(row, state));
    EXPECT_EQ(running_label(state.task.running_operation->kind), "REPAIRING");
    // Differs from the row's key in case alone, which is enough for the row to stop counting as
    // running.
    state.task.running_operation->key = "Alpha-Synth";
    EXPECT_FALSE(row_running(row, state));
    EXPECT_EQ(running_label(OperationKind::Install), "INSTALLING");
    EXPECT_EQ(running_label(OperationKind::Update), "UPDATING");
    EXPECT_EQ(running_label(OperationKind::Uninstall), "UNINSTALLING");
}

TEST(RowContents, ProgressFractionNeedsADeclaredSizeAboveZero)
{
    UiState state = list_state({});
    EXPECT_EQ(row_progress_fraction(state), std::nullopt);
    state.task.progress = OperationProgress { 250, 1000 };
    // 250 of 1000 gives 0.25. The fallback of -1 turns a missing fraction into an ordinary failed
    // comparison.
    EXPECT_FLOAT_EQ(row_progress_fraction(state).value_or(-1), 0.25f);
    state.task.progress = OperationProgress { 250, std::nullopt };
    EXPECT_EQ(row_progress_fraction(state), std::nullopt);
    state.task.progress = OperationProgress { 250, 0 };
    EXPECT_EQ(row_progress_fraction(state), std::nullopt) << "no division by zero";
}

TEST(RowContents, CardSizesFollowItsHeight)
{
    // At 157 no limit applies: the inset is 0.11, the name 0.16 and the strip 0.28 of the height,
    // and the status text is 0.36 of the strip, 43.96 * 0.36 = 15.8256.
    CardMetrics m = card_metrics(157);
    EXPECT_FLOAT_EQ(m.inset, 17.27f);
    EXPECT_FLOAT_EQ(m.name_size, 25.12f);
    EXPECT_FLOAT_EQ(m.strip_height, 43.96f);
    EXPECT_FLOAT_EQ(m.status_text_size, 15.8256f);
    // Both ends of the clamping. At 112 the strip would be 31.36 and is raised to 34; its text
    // would be 12.24 and becomes 14, while the inset is still proportional. At 1000 the four sizes
    // stop at their upper limits, for example an inset of 40 in place of 110.
    CardMetrics small = card_metrics(112), large = card_metrics(1000);
    EXPECT_FLOAT_EQ(small.inset, 12.32f);
    EXPECT_FLOAT_EQ(small.strip_height, 34);
    EXPECT_FLOAT_EQ(small.status_text_size, 14);
    EXPECT_FLOAT_EQ(large.inset, 40);
    EXPECT_FLOAT_EQ(large.name_size, 64);
    EXPECT_FLOAT_EQ(large.strip_height, 88);
    EXPECT_FLOAT_EQ(large.status_text_size, 30);
}

TEST(RowContents, NameSizeStepsDownByOneUntilTheWidestWordFits)
{
    // A word 10 points wide per point of size.
    auto widest = [](float s) { return s * 10; };
    EXPECT_FLOAT_EQ(fitted_name_size(25.12f, 300, widest), 25.12f) << "fits at once";
    // The word needs a size of 20 or less. Stepping from 25.12 passes 20.12, which is 201.2 wide,
    // and stops at 19.12, so the fraction of the start is kept.
    EXPECT_FLOAT_EQ(fitted_name_size(25.12f, 200, widest), 19.12f);
    // The size is tested before each step, so the last step may go from 15.92 to 14.92, just under
    // 15.
    EXPECT_FLOAT_EQ(fitted_name_size(17.92f, 10, widest), 14.92f) << "never fits: ends at or below 15";
    EXPECT_FLOAT_EQ(fitted_name_size(15, 10, widest), 15) << "the smallest start is not stepped";
}

TEST(RowContents, NameTakesTwoLinesOnlyWhenTwoFit)
{
    EXPECT_EQ(name_line_count(60, 25), 2);
    // Exactly two lines of 25 count as fitting, and 49.9 does not. More room than that still gives
    // two lines, and too little or negative room gives one, never zero.
    EXPECT_EQ(name_line_count(50, 25), 2);
    EXPECT_EQ(name_line_count(49.9f, 25), 1);
    EXPECT_EQ(name_line_count(200, 25), 2);
    EXPECT_EQ(name_line_count(3, 25), 1);
    EXPECT_EQ(name_line_count(-10, 25), 1);
}

TEST(RowContents, BadgeColoursAreTheChannelColourMixedIntoTheFrameAndTheText)
{
    // "nightly" is neither beta nor alpha and still gets a full set of colours, so a caller needs
    // no check of the channel first.
    struct {
        const char* channel;
        std::uint32_t border, fill, text;
    } cases[] = {
        { "beta", 0xF59E0B, 0x342A15, 0xF4B84F },
        { "alpha", 0xEF4444, 0x331C1E, 0xF07977 },
        { "nightly", 0xB8C3C7, 0x2A3033, 0xC9D2D3 },
    };
    for (const auto& c : cases) {
        BadgeColours got = badge_colours(c.channel);
        EXPECT_EQ(got.border, rgb(c.border)) << c.channel;
        EXPECT_EQ(got.fill, rgb(c.fill)) << c.channel;
        EXPECT_EQ(got.text, rgb(c.text)) << c.channel;
    }
    EXPECT_EQ(badge_label("beta"), "beta release");
}

}  // namespace
}  // namespace halvex::ui
