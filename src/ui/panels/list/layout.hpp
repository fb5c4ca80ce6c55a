#pragma once
// Where the tiles of the release list go: a grid of cards when they all fit,
// else a grid of compact rows, else a scrolling grid. Plain values in, plain
// values out.

#include <cstddef>
#include <optional>

namespace halvex::ui {

struct TileLayout {
    unsigned columns = 1;
    float tile_width = 0;
    float tile_height = 0;
    float gap = 0;  // between tiles, both ways

    bool operator==(const TileLayout&) const = default;
};

enum class TileForm { Cards, Compact, Scrolling };

struct LayoutChoice {
    TileForm form = TileForm::Scrolling;
    TileLayout layout;

    bool operator==(const LayoutChoice&) const = default;
};

// Tiles lower than this are compact rows.
inline constexpr float card_min_height = 112;

// The largest tiles that fit, more columns on equal areas; none when no
// column count fits.
std::optional<TileLayout> card_layout(std::size_t tiles, float width, float height);
std::optional<TileLayout> compact_layout(std::size_t tiles, float width, float height);
TileLayout scrolling_layout(float width);
// No tiles go straight to the scrolling grid.
LayoutChoice choose_tile_layout(std::size_t tiles, float width, float height);

// The grid inside its area: the left offset that centres it and the space
// above it, both rounded to 1/32 point, and its rows.
struct GridPlacement {
    float left = 0;
    float top = 0;
    std::size_t rows = 0;

    bool operator==(const GridPlacement&) const = default;
};
GridPlacement grid_placement(const TileLayout& layout, std::size_t tiles, float width, float height);

}  // namespace halvex::ui
