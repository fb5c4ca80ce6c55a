/*
 * Turns a tile count and an area into a tile size, a column count and the offsets of the grid.
 * Cards and compact rows share one search over column counts and differ in the size limits their
 * lambdas apply, a lambda returning nothing for a count that does not fit. The scrolling form
 * needs no search, as its height is fixed and its columns follow from the width. The result of
 * choose_tile_layout is then given to grid_placement with the same tile count.
 */
#include "ui/panels/list/layout.hpp"

#include "ui/widgets/response.hpp"

#include <algorithm>
#include <cmath>
#include <functional>

namespace halvex::ui {
namespace {

// Division rounded up: 7 tiles in 3 columns give (7 + 2) / 3 = 3 rows, and no tiles give 0.
// `columns` must not be zero.
std::size_t rows_for(std::size_t tiles, unsigned columns)
{
    return (tiles + columns - 1) / columns;
}

// Tries every column count from 1 to the number of tiles; the largest
// area wins, a later (wider) candidate on equal areas.
std::optional<TileLayout> best_layout(
    std::size_t tiles, const std::function<std::optional<TileLayout>(unsigned)>& try_columns)
{
    std::optional<TileLayout> best;
    for (std::size_t c = 1; c <= tiles; ++c) {
        auto candidate = try_columns(static_cast<unsigned>(c));
        if (!candidate) continue;
        float area = candidate->tile_width * candidate->tile_height;
        if (!best || area >= best->tile_width * best->tile_height) best = candidate;
    }
    return best;
}

}  // namespace

std::optional<TileLayout> card_layout(std::size_t tiles, float width, float height)
{
    float g = tiles < 13 ? 24.f : 12.f;
    // The caps are the tile size of a 4 by 4 grid, so a few tiles do not swell to fill the area.
    // Four tiles in 1000 by 600 get caps of 232 and 132; every count from 1 to 4 reaches both, and
    // the tie goes to 4 columns.
    float cap_w = (width - 3 * g) * 0.25f, cap_h = (height - 3 * g) * 0.25f;
    return best_layout(tiles, [&](unsigned c) -> std::optional<TileLayout> {
        auto r = static_cast<float>(rows_for(tiles, c));
        auto cf = static_cast<float>(c);
        float w = std::min(std::floor((width - (cf - 1) * g) / cf), cap_w);
        float h = std::min(std::floor((height - (r - 1) * g) / r), cap_h);
        // Height is limited first, then width from the reduced height, which keeps the shape
        // between 1.1 and 1.9 times as wide as high before rounding: 200 by 200 becomes 200 by
        // 181, and 300 by 120 becomes 228 by 120.
        h = std::min(h, w / 1.1f);
        w = std::min(w, h * 1.9f);
        TileLayout layout { c, std::floor(w), std::floor(h), g };
        if (layout.tile_width < 164 || layout.tile_height < card_min_height) return std::nullopt;
        return layout;
    });
}

std::optional<TileLayout> compact_layout(std::size_t tiles, float width, float height)
{
    constexpr float g = 8;
    return best_layout(tiles, [&](unsigned c) -> std::optional<TileLayout> {
        auto r = static_cast<float>(rows_for(tiles, c));
        auto cf = static_cast<float>(c);
        // Width has no cap here, so rows fill the area: at 620 wide, 2 columns give 306 each,
        // while 3 give 201 and are turned down.
        TileLayout layout { c, std::floor((width - (cf - 1) * g) / cf),
            std::min(std::floor((height - (r - 1) * g) / r), 56.f), g };
        if (layout.tile_width < 300 || layout.tile_height < 44) return std::nullopt;
        return layout;
    });
}

TileLayout scrolling_layout(float width)
{
    constexpr float g = 12;
    // 176 is the narrowest card, 164, plus one gap; the added `g` makes up for the last column
    // having none. A width of 1000 gives 5 columns of 190. The lower bound keeps one column in a
    // narrower area.
    auto c = static_cast<unsigned>(std::max(1.f, std::floor((width + g) / 176)));
    auto cf = static_cast<float>(c);
    return { c, std::floor((width - (cf - 1) * g) / cf), card_min_height, g };
}

LayoutChoice choose_tile_layout(std::size_t tiles, float width, float height)
{
    if (tiles > 0) {
        if (auto cards = card_layout(tiles, width, height)) return { TileForm::Cards, *cards };
        if (auto compact = compact_layout(tiles, width, height)) return { TileForm::Compact, *compact };
    }
    return { TileForm::Scrolling, scrolling_layout(width) };
}

GridPlacement grid_placement(const TileLayout& layout, std::size_t tiles, float width, float height)
{
    auto c = static_cast<float>(layout.columns);
    std::size_t rows = rows_for(tiles, layout.columns);
    auto r = static_cast<float>(rows);
    // The spare width is halved, but only 0.38 of the spare height goes above, so the grid sits
    // higher than the middle. A grid larger than its area starts at the edge instead of at a
    // negative offset.
    float left = std::max(0.f, (width - (c * layout.tile_width + (c - 1) * layout.gap)) * 0.5f);
    // No rows: nothing to centre (and no gap to take back).
    float top = rows == 0 ? 0.f : std::max(0.f, (height - r * layout.tile_height - (r - 1) * layout.gap) * 0.38f);
    return { round_to_32nd(left), round_to_32nd(top), rows };
}

}  // namespace halvex::ui
