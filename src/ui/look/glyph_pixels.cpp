#include "ui/look/glyph_pixels.hpp"

#include <algorithm>
#include <cmath>

namespace halvex::ui {
namespace {

// The box of a font of `pixel_size`, in pixels: about as high as capitals
// and half as wide, its outline a pixel wide at text sizes.
struct MarkBox {
    int width, height, stroke, side;
};

MarkBox mark_box(float pixel_size)
{
    auto px
        = [&](float share, int least) { return std::max(least, static_cast<int>(std::lround(pixel_size * share))); };
    return { px(0.42f, 3), px(0.56f, 4), px(1 / 18.f, 1), px(0.07f, 1) };
}

// Where the builder puts the baseline below the top of a line, in pixels:
// the font's ascent rounded to whole points.
float baseline_offset(const ImFont& font, float density)
{
    return std::floor(font.Ascent + 0.5f) * density;
}

}  // namespace

float whole_pixels(float points, float density)
{
    return std::round(points * density) / density;
}

int reserve_replacement_mark(ImFontAtlas& atlas, float pixel_size)
{
    MarkBox box = mark_box(pixel_size);
    return atlas.AddCustomRectRegular(box.width, box.height);
}

void put_glyphs_on_pixels(ImFont& font, float density)
{
    // The builder puts each glyph whole pixel rows of its own from the
    // line's baseline offset, which may fall on half a pixel: every top is
    // moved by that offset's one rounding, not by a rounding of its own that
    // float noise could send up or down.
    float baseline = baseline_offset(font, density);
    for (ImFontGlyph& g : font.Glyphs) {
        float width = g.X1 - g.X0, height = g.Y1 - g.Y0;
        g.X0 = whole_pixels(g.X0, density);
        g.Y0 = (std::round(g.Y0 * density - baseline) + std::round(baseline)) / density;
        g.X1 = g.X0 + width;
        g.Y1 = g.Y0 + height;
        g.AdvanceX = whole_pixels(g.AdvanceX, density);
    }
    font.BuildLookupTable();
}

void add_replacement_mark(ImFontAtlas& atlas, ImFont& font, int mark_rect, float density)
{
    const ImFontAtlasCustomRect* rect = mark_rect >= 0 ? atlas.GetCustomRectByIndex(mark_rect) : nullptr;
    if (!rect || !rect->IsPacked() || !atlas.TexPixelsAlpha8) return;
    MarkBox box = mark_box(font.FontSize * density);
    if (rect->Width != box.width || rect->Height != box.height) return;
    // The outline, into the atlas's own coverage (turned into colour when
    // the texture is uploaded).
    for (int y = 0; y < box.height; ++y)
        for (int x = 0; x < box.width; ++x) {
            bool edge = x < box.stroke || y < box.stroke || x >= box.width - box.stroke || y >= box.height - box.stroke;
            atlas.TexPixelsAlpha8[(rect->Y + y) * atlas.TexWidth + rect->X + x] = edge ? 0xFF : 0x00;
        }
    ImVec2 uv0, uv1;
    atlas.CalcCustomRectUV(rect, &uv0, &uv1);
    // Standing on the baseline, a side bearing either side.
    float bottom = std::round(baseline_offset(font, density)) / density;
    float left = static_cast<float>(box.side) / density;
    font.AddGlyph(nullptr, replacement_mark_code, left, bottom - static_cast<float>(box.height) / density,
        left + static_cast<float>(box.width) / density, bottom, uv0.x, uv0.y, uv1.x, uv1.y,
        static_cast<float>(box.width + 2 * box.side) / density);
    font.FallbackChar = replacement_mark_code;
    font.BuildLookupTable();
}

}  // namespace halvex::ui
