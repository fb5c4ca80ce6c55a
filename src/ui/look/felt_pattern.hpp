#pragma once
// The felt pattern itself: soft fibres drawn by a small seeded generator into
// a 256 x 256 field, two fields combined into premultiplied pixels. Plain
// arithmetic with no window behind it: the build draws it once (tools/
// felt_bake) and the program embeds the bytes.

#include <cstdint>
#include <vector>

namespace halvex::ui {

inline constexpr int felt_size = 256;
using FeltField = std::vector<float>;  // felt_size * felt_size cells, row by row

// Draws the strokes of one field, starting from `state` and leaving it where
// the last stroke left it.
FeltField felt_layer(std::uint32_t& state);
// The texture's pixels: RGBA, premultiplied alpha, row by row.
std::vector<std::uint8_t> felt_pixels();

}  // namespace halvex::ui
