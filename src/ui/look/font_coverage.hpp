#pragma once
// Which characters a TrueType font holds, read from its character map, and
// how wide each is: what the growing font atlas needs to know about a font
// before it has baked any glyph of it.

#include <cstdint>
#include <span>
#include <vector>

namespace halvex::ui {

struct HeldCharacter {
    char32_t code_point = 0;
    int advance_units = 0;  // in font units
};

struct FontCoverage {
    std::vector<HeldCharacter> held;  // ascending code points
    // Pixels per font unit at a font height of one pixel, as the toolkit
    // scales a font: a glyph's advance at height h is advance_units *
    // pixel_scale * h. 0 for a font that could not be read.
    float pixel_scale = 0;

    const HeldCharacter* find(char32_t code_point) const;
};

// The characters below `limit` that the font maps to a glyph; empty for data
// that is no readable TrueType font.
FontCoverage font_coverage(std::span<const std::uint8_t> font, char32_t limit);

}  // namespace halvex::ui
