/*
 * Draws glyphs and lines of text with stb_truetype alone, as coverage values from 0 to 1, and
 * scores how far a screenshot is from such a drawing. Both drawing functions open the fonts, pick
 * the first face that has each character and lay the glyph bitmaps over a canvas. The score then
 * compares that canvas with the screenshot at small shifts around the expected place and keeps the
 * best match.
 */
#include "support/glyph_reference.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

// The toolkit's copy of stb_truetype, private to this file.
#define STBTT_STATIC
#define STB_TRUETYPE_IMPLEMENTATION
#include <imstb_truetype.h>

namespace halvex::test {
namespace {

// stb_truetype keeps a pointer to the font's bytes in info, so the FontData must outlive the Face.
struct Face {
    stbtt_fontinfo info {};
    float scale = 0;
};

std::vector<Face> open_faces(std::span<const FontData> faces, float pixel_size)
{
    std::vector<Face> out;
    for (FontData data : faces) {
        Face f;
        // A font that cannot be parsed is left out, and the others keep their order, which is the
        // order of fallback.
        if (!stbtt_InitFont(&f.info, data.data(), 0)) continue;
        f.scale = stbtt_ScaleForPixelHeight(&f.info, pixel_size);
        out.push_back(f);
    }
    return out;
}

// Points into the vector returned by open_faces, which must stay alive and unchanged meanwhile. A
// null face means that no font has the character.
struct Placed {
    const Face* face = nullptr;
    int glyph = 0;
};

Placed find(const std::vector<Face>& faces, char32_t c)
{
    // Glyph index 0 stands for a missing glyph, so it moves the search on to the next face.
    for (const Face& f : faces)
        if (int g = stbtt_FindGlyphIndex(&f.info, static_cast<int>(c))) return { &f, g };
    return {};
}

// The glyph's bitmap laid over `canvas` with its origin (pen, baseline) at x, y.
void lay_over(Coverage& canvas, const Placed& p, int x, int y)
{
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    stbtt_GetGlyphBitmapBox(&p.face->info, p.glyph, p.face->scale, p.face->scale, &x0, &y0, &x1, &y1);
    int w = x1 - x0, h = y1 - y0;
    // Glyphs without ink, such as a space, have an empty box.
    if (w <= 0 || h <= 0) return;
    std::vector<unsigned char> bitmap(static_cast<std::size_t>(w) * h);
    stbtt_MakeGlyphBitmap(&p.face->info, bitmap.data(), w, h, w, p.face->scale, p.face->scale, p.glyph);
    for (int j = 0; j < h; ++j)
        for (int i = 0; i < w; ++i) {
            // The box is relative to the pen and baseline with y pointing down, so y0 is negative
            // for parts above the baseline. Pixels off the canvas are dropped.
            int cx = x + x0 + i, cy = y + y0 + j;
            if (cx < 0 || cy < 0 || cx >= canvas.width || cy >= canvas.height) continue;
            float a = bitmap[static_cast<std::size_t>(j) * w + i] / 255.f;
            float& v = canvas.values[static_cast<std::size_t>(cy) * canvas.width + cx];
            // Blends so that overlapping glyphs never exceed 1: 0.5 over 0.5 gives 0.75.
            v = a + v * (1 - a);
        }
}

}  // namespace

float Coverage::total() const
{
    float sum = 0;
    for (float v : values)
        sum += v;
    return sum;
}

Coverage reference_glyph(std::span<const FontData> faces, float pixel_size, char32_t c)
{
    auto opened = open_faces(faces, pixel_size);
    Placed p = find(opened, c);
    if (!p.face) return {};
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    stbtt_GetGlyphBitmapBox(&p.face->info, p.glyph, p.face->scale, p.face->scale, &x0, &y0, &x1, &y1);
    Coverage out { std::max(x1 - x0, 0), std::max(y1 - y0, 0), {}, x0, y0 };
    out.values.assign(static_cast<std::size_t>(out.width) * out.height, 0.f);
    // The canvas is exactly the glyph's box, so the origin is moved by -x0, -y0 to bring the box's
    // corner to 0, 0.
    lay_over(out, p, -x0, -y0);
    return out;
}

Coverage reference_line(std::span<const FontData> faces, float pixel_size, std::u32string_view text, int margin)
{
    auto opened = open_faces(faces, pixel_size);
    Coverage out;
    if (opened.empty()) return out;
    int ascent = 0, descent = 0, gap = 0;
    stbtt_GetFontVMetrics(&opened.front().info, &ascent, &descent, &gap);
    // The first face sets the baseline for the whole line, fallback glyphs included. An ascent of
    // 14.25 pixels with a margin of 4 gives 4 + 15 + 2 = 21.
    int baseline = margin + static_cast<int>(std::ceil(static_cast<float>(ascent) * opened.front().scale)) + 2;
    int pen = margin;
    // Positions are collected before drawing because the canvas width depends on where the pen
    // ends.
    std::vector<std::pair<Placed, int>> glyphs;
    for (char32_t c : text) {
        Placed p = find(opened, c);
        if (!p.face) continue;
        glyphs.emplace_back(p, pen);
        int advance = 0, bearing = 0;
        stbtt_GetGlyphHMetrics(&p.face->info, p.glyph, &advance, &bearing);
        // Each advance is rounded to whole pixels and no kerning is applied: three advances of 7.6
        // move the pen by 24, not 22.8.
        pen += static_cast<int>(std::lround(static_cast<float>(advance) * p.face->scale));
    }
    out.width = pen + 2 * margin + static_cast<int>(pixel_size);
    out.height = static_cast<int>(std::ceil(pixel_size * 1.5f)) + 2 * margin + 4;
    out.values.assign(static_cast<std::size_t>(out.width) * out.height, 0.f);
    for (const auto& [p, x] : glyphs)
        lay_over(out, p, x, baseline);
    return out;
}

// The score is the summed absolute difference divided by the reference's ink, the lowest over all
// shifts up to `search` pixels each way. An exact match gives 0, an area showing only ground gives
// 1, and surplus ink can push it above 1.
float difference_from(
    const ui::RgbaImage& shot, int x, int y, const Coverage& reference, int search, int ground, int ink)
{
    float total = reference.total();
    // A reference without ink would mean dividing by zero, so it matches nothing.
    if (total <= 0) return std::numeric_limits<float>::infinity();
    float best = std::numeric_limits<float>::infinity();
    for (int dy = -search; dy <= search; ++dy)
        for (int dx = -search; dx <= search; ++dx) {
            float sum = 0;
            for (int j = 0; j < reference.height; ++j)
                for (int i = 0; i < reference.width; ++i) {
                    int sx = x + dx + i, sy = y + dy + j;
                    float seen = 0;
                    // Pixels outside the screenshot count as bare ground, so reference ink that
                    // falls there adds to the difference.
                    if (sx >= 0 && sy >= 0 && sx < shot.width && sy < shot.height) {
                        // Only red is read, so ground and ink are red levels, and they must
                        // differ. Dark text on light works too: ground 255, ink 0 and red 51 give
                        // -204 / -255 = 0.8.
                        int red = shot.pixels[(static_cast<std::size_t>(sy) * shot.width + sx) * 4];
                        seen
                            = std::clamp(static_cast<float>(red - ground) / static_cast<float>(ink - ground), 0.f, 1.f);
                    }
                    sum += std::abs(seen - reference.at(i, j));
                }
            best = std::min(best, sum / total);
        }
    return best;
}

}  // namespace halvex::test
