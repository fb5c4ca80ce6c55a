// How the fonts' glyphs reach the screen: baked at the size each text style
// draws, placed on whole pixels at every display density, taken from a face
// of the family's weight, and one replacement mark for what no face holds.

#include "support/glyph_reference.hpp"
#include "support/headless_gui.hpp"
#include "ui/look/fonts.hpp"
#include "ui/look/theme.hpp"
#include "ui/shell/containers.hpp"
#include "ui/shell/embedded.hpp"
#include "ui/widgets/palette.hpp"
#include "ui/widgets/text.hpp"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <imgui_internal.h>
#include <optional>

namespace halvex::ui {
namespace {

constexpr std::string_view families[] = { family_proportional, family_monospace, family_heading, family_semibold };

// The atlas texels a glyph is drawn from.
test::Coverage glyph_texels(const ImFontGlyph& g)
{
    ImFontAtlas& atlas = *ImGui::GetIO().Fonts;
    unsigned char* pixels = nullptr;
    int w = 0, h = 0;
    atlas.GetTexDataAsAlpha8(&pixels, &w, &h);
    auto fw = static_cast<float>(w), fh = static_cast<float>(h);
    int x0 = static_cast<int>(std::lround(g.U0 * fw)), y0 = static_cast<int>(std::lround(g.V0 * fh));
    int x1 = static_cast<int>(std::lround(g.U1 * fw)), y1 = static_cast<int>(std::lround(g.V1 * fh));
    test::Coverage out { x1 - x0, y1 - y0, {} };
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            out.values.push_back(pixels[y * w + x] / 255.f);
    return out;
}

// The largest difference of two pictures of one size; 1 for two sizes.
float largest_difference(const test::Coverage& a, const test::Coverage& b)
{
    if (a.width != b.width || a.height != b.height) return 1;
    float most = 0;
    for (std::size_t i = 0; i < a.values.size(); ++i)
        most = std::max(most, std::abs(a.values[i] - b.values[i]));
    return most;
}

std::string utf8_of(char32_t c)
{
    char out[8] = {};
    ImTextCharToUtf8(out, static_cast<unsigned int>(c));
    return out;
}

TEST(TextPixels, EveryFamilyIsBakedAtEverySizeOfTheTextStyles)
{
    test::HeadlessGui gui;
    install_fonts_and_theme(gui.context());
    gui.frame([](GuiContext&) {});
    for (auto family : families)
        for (const auto& style : theme(gui.context()).text_styles) {
            FontChoice f = gui.context().font(family, style.size);
            ASSERT_NE(f.font, nullptr) << family;
            EXPECT_EQ(f.font->FontSize, style.size) << family << " for " << style.name << " is drawn scaled";
        }
}

// Text quads sample the atlas with differing corners; shapes sample its one
// white texel.
bool samples_glyph(const test::PaintedTriangle& t)
{
    return t.uv_a.x != t.uv_b.x || t.uv_a.x != t.uv_c.x || t.uv_a.y != t.uv_b.y || t.uv_a.y != t.uv_c.y;
}

class AtDensity : public testing::TestWithParam<float> { };

TEST_P(AtDensity, TextLandsOnWholePixelsOneTexelToAPixel)
{
    const float density = GetParam();
    test::HeadlessGui gui({ 1280, 800 }, density);
    install_fonts_and_theme(gui.context());
    auto draw = [&](GuiContext& c) {
        begin_central_panel(c, { std::nullopt, 0 });
        float y = 20.61f;
        for (const auto& style : theme(c).text_styles)
            for (auto family : families) {
                // Off the grid, as centring leaves texts.
                ImGui::SetCursorScreenPos({ 20.37f, y });
                label(c, styled_text(c, "UPDATING 42% \u0416ar", style.name, family, palette.text));
                y += style.size + 3.3f;
            }
        end_panel();
    };
    gui.frame(draw);
    auto out = gui.frame(draw);  // with the letters the first frame needed

    ImFontAtlas& atlas = *ImGui::GetIO().Fonts;
    auto off_grid = [&](float points) { return std::abs(points * density - std::round(points * density)) > 0.01f; };
    int glyphs = 0, stray = 0, resampled = 0;
    for (const auto& t : out.triangles) {
        if (t.texture != atlas.TexID || !samples_glyph(t)) continue;
        ++glyphs;
        for (ImVec2 p : { t.a, t.b, t.c })
            stray += off_grid(p.x) || off_grid(p.y);
        float pixels_wide = (std::max({ t.a.x, t.b.x, t.c.x }) - std::min({ t.a.x, t.b.x, t.c.x })) * density;
        float pixels_high = (std::max({ t.a.y, t.b.y, t.c.y }) - std::min({ t.a.y, t.b.y, t.c.y })) * density;
        float texels_wide = (std::max({ t.uv_a.x, t.uv_b.x, t.uv_c.x }) - std::min({ t.uv_a.x, t.uv_b.x, t.uv_c.x }))
            * static_cast<float>(atlas.TexWidth);
        float texels_high = (std::max({ t.uv_a.y, t.uv_b.y, t.uv_c.y }) - std::min({ t.uv_a.y, t.uv_b.y, t.uv_c.y }))
            * static_cast<float>(atlas.TexHeight);
        resampled += std::abs(pixels_wide - texels_wide) > 0.01f || std::abs(pixels_high - texels_high) > 0.01f;
    }
    EXPECT_GT(glyphs, 300);
    EXPECT_EQ(stray, 0) << "glyph corners between pixels";
    EXPECT_EQ(resampled, 0) << "glyphs drawn scaled from their texels";

    // And on one baseline: each glyph as far below the top of the line as
    // its own rows lie below the baseline in the font, give or take the one
    // distance of the baseline itself.
    std::vector<test::FontData> manrope { embedded::font_manrope() };
    for (const auto& style : theme(gui.context()).text_styles) {
        if (style.family != family_proportional) continue;
        ImFont* font = gui.context().font(style.family, style.size).font;
        std::optional<float> baseline;
        for (char32_t c = U'!'; c <= U'~'; ++c) {
            const ImFontGlyph* g = font->FindGlyphNoFallback(static_cast<ImWchar>(c));
            ASSERT_NE(g, nullptr);
            float below_top
                = g->Y0 * density - static_cast<float>(test::reference_glyph(manrope, style.size * density, c).top);
            if (!baseline) baseline = below_top;
            EXPECT_NEAR(below_top, *baseline, 0.01f)
                << style.name << ": " << static_cast<char>(c) << " off the baseline";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Densities, AtDensity, testing::Values(1.f, 1.25f, 1.5f, 2.f));

struct FallbackCase {
    std::string_view family;
    float size;
    char32_t letter;
    std::vector<test::FontData> drawn_by;  // the face that should draw it
    std::vector<test::FontData> not_by;  // a face that holds it too
};

TEST(Fonts, ALetterTheFirstFaceLacksComesFromTheFaceNearestInWeight)
{
    using namespace embedded;
    const FallbackCase cases[] = {
        // Space Grotesk Bold has no Cyrillic: Manrope SemiBold, not Regular.
        { family_heading, 24, U'\u0416', { font_manrope_semibold() }, { font_manrope() } },
        // Manrope SemiBold lacks Ĕ: Space Grotesk Bold, not Plex Mono Regular.
        { family_semibold, 14, U'\u0114', { font_space_grotesk() }, { font_plex_mono() } },
        // Plex Mono lacks Ω: Manrope Regular, not a bold face.
        { family_monospace, 13, U'\u03A9', { font_manrope() }, { font_space_grotesk() } },
        // Manrope lacks Ĕ: Plex Mono Regular, not Space Grotesk Bold.
        { family_proportional, 14, U'\u0114', { font_plex_mono() }, { font_space_grotesk() } },
    };
    test::HeadlessGui gui;
    install_fonts_and_theme(gui.context());
    auto draw = [&](GuiContext& c) {
        ImDrawList* painter = ImGui::GetForegroundDrawList();
        for (const auto& k : cases)
            paint_text(painter, c.font(k.family, k.size), { 10, 10 }, palette.text, utf8_of(k.letter));
    };
    gui.frames(3, draw);
    for (const auto& k : cases) {
        ImFont* font = gui.context().font(k.family, k.size).font;
        ASSERT_EQ(font->FontSize, k.size);
        const ImFontGlyph* glyph = font->FindGlyphNoFallback(static_cast<ImWchar>(k.letter));
        ASSERT_NE(glyph, nullptr) << k.family << " does not draw U+" << std::hex << static_cast<int>(k.letter);
        test::Coverage texels = glyph_texels(*glyph);
        EXPECT_LE(largest_difference(texels, test::reference_glyph(k.drawn_by, k.size, k.letter)), 1.5f / 255)
            << k.family << ", U+" << std::hex << static_cast<int>(k.letter);
        EXPECT_GT(largest_difference(texels, test::reference_glyph(k.not_by, k.size, k.letter)), 0.2f)
            << "the two faces draw the same glyph";
    }
}

// A drawn box: a full outline around empty texels.
bool is_box(const test::Coverage& c)
{
    if (c.width < 3 || c.height < 4) return false;
    for (int y = 0; y < c.height; ++y)
        for (int x = 0; x < c.width; ++x) {
            bool edge = x == 0 || y == 0 || x == c.width - 1 || y == c.height - 1;
            bool inner = x >= 2 && y >= 2 && x < c.width - 2 && y < c.height - 2;
            if ((edge && c.at(x, y) < 0.99f) || (inner && c.at(x, y) > 0)) return false;
        }
    return true;
}

TEST(Fonts, ACharacterNoFaceHoldsIsOneBoxTheSameInEveryFamily)
{
    test::HeadlessGui gui;
    install_fonts_and_theme(gui.context());
    // A Han character, an emoji beyond 16 bits, a private one, an unassigned
    // one, and a byte that is no UTF-8.
    const std::string unknown[] = { "\u4E00", "\U0001F39B", "\uE000", "\xCD\xB8", "\xFF" };
    auto draw = [&](GuiContext& c) {
        ImDrawList* painter = ImGui::GetForegroundDrawList();
        for (auto family : families)
            for (const auto& text : unknown)
                paint_text(painter, c.font(family, 14), { 10, 10 }, palette.text, "a" + text + "b");
    };
    gui.frames(3, draw);
    auto out = gui.frame(draw);

    std::optional<test::Coverage> first;
    for (auto family : families) {
        ImFont* font = gui.context().font(family, 14).font;
        for (const auto& text : unknown) {
            unsigned int c = 0;
            ImTextCharFromUtf8(&c, text.data(), text.data() + text.size());
            const ImFontGlyph* glyph = font->FindGlyph(static_cast<ImWchar>(c));
            ASSERT_NE(glyph, nullptr);
            EXPECT_TRUE(glyph->Visible);
            EXPECT_GT(glyph->AdvanceX, glyph->X1 - glyph->X0) << "room on either side";
            test::Coverage texels = glyph_texels(*glyph);
            EXPECT_TRUE(is_box(texels)) << family << ": " << text;
            if (!first) first = texels;
            EXPECT_EQ(largest_difference(texels, *first), 0) << family << " draws another mark";
        }
    }
    // And it is painted, once for each unknown character: a, the box, b.
    int glyphs = 0;
    for (const auto& t : out.triangles)
        glyphs += t.texture == ImGui::GetIO().Fonts->TexID && samples_glyph(t);
    EXPECT_EQ(glyphs, 2 * 3 * static_cast<int>(std::size(unknown) * std::size(families)));
}

}  // namespace
}  // namespace halvex::ui
