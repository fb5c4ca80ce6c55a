#pragma once
// Text rasterised straight from the TrueType data with stb_truetype, every
// glyph at its own pixel size and on whole pixels: what crisp text looks like,
// to hold the window's screenshots and the font atlas against.

#include "ui/shell/image.hpp"

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace halvex::test {

using FontData = std::span<const std::uint8_t>;

// Coverage from 0 to 1, rows top to bottom.
struct Coverage {
    int width = 0;
    int height = 0;
    std::vector<float> values;
    int left = 0, top = 0;  // of a glyph: its first column and row, from its pen position and baseline

    float at(int x, int y) const { return values[static_cast<std::size_t>(y) * width + x]; }
    float total() const;
};

// One glyph of the first face that holds `c`, at `pixel_size` (the height
// from the face's ascender to its descender, as the toolkit sizes fonts).
// Empty when no face holds it.
Coverage reference_glyph(std::span<const FontData> faces, float pixel_size, char32_t c);

// A line of text: each character from the first face that holds it, pen
// advanced by each glyph's width rounded to whole pixels, every glyph laid
// over the ones before it. `margin` empty pixels on every side.
Coverage reference_line(std::span<const FontData> faces, float pixel_size, std::u32string_view text, int margin);

// How far a light-on-dark crop of `shot` (its red channel, read from the
// background level `ground` up to `ink`) at `x`, `y` is from the coverage:
// the summed absolute differences over the summed coverage, at the best of
// the whole-pixel shifts up to `search` in each direction. 0 is the same
// picture; text drawn from a blurred or a resampled glyph is far from it.
float difference_from(
    const ui::RgbaImage& shot, int x, int y, const Coverage& reference, int search, int ground = 0, int ink = 255);

}  // namespace halvex::test
