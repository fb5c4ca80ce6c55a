// The search for the release list's layout and the placement of its grid.

#include "ui/panels/list/layout.hpp"

#include <gtest/gtest.h>

namespace halvex::ui {
namespace {

// One area and tile count with the form and layout expected for it; the layout lists columns, tile
// width, tile height and gap.
struct LayoutCase {
    const char* what;
    std::size_t tiles;
    float width, height;
    LayoutChoice expected;
};

// The card sizes come from a quarter of each side after three gaps: (1152 - 72) / 4 = 270 and (700
// - 72) / 4 = 157. With a gap of 12 the same area gives 279 x 166. The boundary rows follow from
// this: a height of 520 gives (520 - 72) / 4 = 112, and a width of 728 gives (728 - 72) / 4 = 164.
const LayoutCase layout_cases[] = {
    { "every column count gives the same tile: the most columns win", 3, 1152, 700,
        { TileForm::Cards, { 3, 270, 157, 24 } } },
    { "one tile stays a quarter of the area", 1, 1152, 700, { TileForm::Cards, { 1, 270, 157, 24 } } },
    { "twelve tiles keep the wide gap", 12, 1152, 700, { TileForm::Cards, { 4, 270, 157, 24 } } },
    { "thirteen tiles narrow the gap", 13, 1152, 700, { TileForm::Cards, { 4, 279, 166, 12 } } },
    { "no card fits: compact rows", 8, 700, 300, { TileForm::Compact, { 2, 346, 56, 8 } } },
    { "neither fits: a scrolling grid", 5, 400, 200, { TileForm::Scrolling, { 2, 194, 112, 12 } } },
    { "no tiles: the scrolling grid", 0, 1152, 700, { TileForm::Scrolling, { 6, 182, 112, 12 } } },
    // Where cards give way to compact rows: 112 high and 164 wide at the least.
    { "cards just 112 high", 1, 1152, 520, { TileForm::Cards, { 1, 212, 112, 24 } } },
    { "a point lower: compact", 1, 1152, 519, { TileForm::Compact, { 1, 1152, 56, 8 } } },
    { "cards just 164 wide", 1, 728, 700, { TileForm::Cards, { 1, 164, 149, 24 } } },
    { "a point narrower: compact", 1, 727, 700, { TileForm::Compact, { 1, 727, 56, 8 } } },
    // Where compact rows give way to scrolling: 300 wide and 44 high at the least.
    { "compact rows just 44 high", 1, 300, 44, { TileForm::Compact, { 1, 300, 44, 8 } } },
    { "a point lower: scrolling", 1, 300, 43, { TileForm::Scrolling, { 1, 300, 112, 12 } } },
    { "a point narrower: scrolling", 1, 299, 200, { TileForm::Scrolling, { 1, 299, 112, 12 } } },
    { "the smallest window holds no card", 12, 864, 504, { TileForm::Compact, { 2, 428, 56, 8 } } },
};

TEST(ListLayout, ChoosesTheLargestTilesThatFitWithTheirForm)
{
    for (const auto& c : layout_cases) {
        LayoutChoice got = choose_tile_layout(c.tiles, c.width, c.height);
        EXPECT_EQ(got.form, c.expected.form) << c.what;
        EXPECT_EQ(got.layout, c.expected.layout)
            << c.what << ": got " << got.layout.columns << " x " << got.layout.tile_width << " x "
            << got.layout.tile_height << " gap " << got.layout.gap;
    }
}

TEST(ListLayout, ScrollingTilesAreAtLeastTheCardMinimumWideUnlessTheAreaIsNarrower)
{
    // 340 is exactly two tiles of 164 and a gap of 12, the narrowest area for two columns; 164 is
    // the narrowest for one.
    for (float width : { 164.f, 175.f, 340.f, 352.f, 1000.f, 2500.f }) {
        TileLayout l = scrolling_layout(width);
        EXPECT_GE(l.tile_width, 164) << width;
        auto columns = static_cast<float>(l.columns);
        // The tiles and the gaps between them may not be wider than the area, so the grid never
        // needs to scroll sideways.
        EXPECT_LE(columns * l.tile_width + (columns - 1) * l.gap, width) << width;
    }
    // Below 164 a single column shrinks to the area's width.
    EXPECT_EQ(scrolling_layout(100), (TileLayout { 1, 100, 112, 12 }));
}

TEST(ListLayout, GridIsCentredAcrossAndPlacedAThirdOfTheWayDown)
{
    // Left is half the spare width: (1152 - 858) / 2 = 147. Top is about 0.38 of the spare height:
    // 543 gives 206.34 and 181 gives 68.78. Eleven tiles in four columns count as three rows, 3 *
    // 157 + 2 * 24 = 519 high. Without spare room both are 0.
    struct {
        const char* what;
        TileLayout layout;
        std::size_t tiles;
        float width, height;
        GridPlacement expected;
    } cases[] = {
        { "three cards in a row: 858 wide, 543 left over below", { 3, 270, 157, 24 }, 3, 1152, 700,
            { 147, 206.34375f, 1 } },
        { "a last row that is not full", { 4, 270, 157, 24 }, 11, 1152, 700, { 0, 68.78125f, 3 } },
        { "a grid filling the area", { 4, 279, 166, 12 }, 13, 1152, 700, { 0, 0, 4 } },
        { "a grid taller than the area starts at the top", { 2, 194, 112, 12 }, 5, 400, 200, { 0, 0, 3 } },
        { "no tiles", { 6, 182, 112, 12 }, 0, 1152, 700, { 0, 0, 0 } },
    };
    for (const auto& c : cases) {
        GridPlacement got = grid_placement(c.layout, c.tiles, c.width, c.height);
        EXPECT_EQ(got, c.expected) << c.what << ": got " << got.left << ", " << got.top << ", " << got.rows;
    }
}

}  // namespace
}  // namespace halvex::ui
