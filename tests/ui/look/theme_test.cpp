/*
 * Checks the window's theme and fonts, first as plain data and then as installed in a headless
 * Dear ImGui context. The theme is built by laying the window's values over the toolkit's dark
 * defaults, and the installed style is compared with the same colours and sizes. The font tests
 * follow a character from the family's fallback order, through the frames in which it is requested
 * and baked, to the glyph in the atlas. The last test reads character coverage straight from the
 * font data, without a GUI.
 */
#include "support/headless_gui.hpp"
#include "ui/look/font_coverage.hpp"
#include "ui/look/fonts.hpp"
#include "ui/look/theme.hpp"

#include <gtest/gtest.h>
#include <imgui_internal.h>

namespace halvex::ui {
namespace {

// apply_theme changes the theme in place, so whatever it does not set still holds the toolkit's
// dark value; the end of the next test relies on that.
Theme window_theme()
{
    Theme t = toolkit_dark_theme();
    apply_theme(t);
    return t;
}

TEST(Theme, TextStylesAndLooksAreTheWindowsOwn)
{
    Theme t = window_theme();
    const std::vector<TextStyle> styles = {
        { "Heading", 24, "proportional" },
        { "h3", 18, "proportional" },
        { "Body", 14, "proportional" },
        { "Button", 14, "proportional" },
        { "Small", 12, "proportional" },
        { "caption", 11, "proportional" },
        { "overline", 10, "monospace" },
        { "Monospace", 13, "monospace" },
    };
    // Compares the order of the styles as well as their names, sizes and families, so adding or
    // moving a style means changing this list too.
    EXPECT_EQ(t.text_styles, styles);

    struct Row {
        const char* name;
        WidgetLook look;
        WidgetLook expected;
    } looks[] = {
        { "noninteractive", t.noninteractive,
            { rgb(0x0F1417), rgb(0x1B1B1B), { 1, rgb(0x232B30) }, { 1, rgb(0xB8C3C7) }, 4, 0 } },
        { "inactive", t.inactive, { rgb(0x161C20), rgb(0x161C20), { 1, rgb(0x39444A) }, { 1, rgb(0xF2F4EE) }, 4, 0 } },
        { "hovered", t.hovered, { rgb(0x20282D), rgb(0x20282D), { 1, rgb(0x8D9AA0) }, { 1, rgb(0xF2F4EE) }, 4, 0 } },
        { "active", t.active, { rgb(0x2C363C), rgb(0x2C363C), { 1, rgb(0xD3D4CA) }, { 1, rgb(0xF2F4EE) }, 4, 0 } },
        { "open", t.open, { rgb(0x20282D), rgb(0x20282D), { 1, rgb(0x39444A) }, { 1, rgb(0xF2F4EE) }, 4, 0 } },
    };
    for (const auto& row : looks)
        EXPECT_EQ(row.look, row.expected) << row.name;

    // The shadows are black with an alpha out of 255: 89 is about 35 percent and 64 about 25
    // percent.
    struct Colour {
        const char* name;
        ImU32 value, expected;
    } colours[] = {
        { "text", t.text, rgb(0xF2F4EE) },
        { "panel", t.panel_fill, rgb(0x090C0E) },
        { "extreme", t.extreme_background, rgb(0x090C0E) },
        { "faint", t.faint_background, rgb(0x0F1417) },
        { "window", t.window_fill, rgb(0x0F1417) },
        { "window border", t.window_border.colour, rgb(0x39444A) },
        { "window shadow", t.window_shadow.colour, rgb(0x000000, 89) },
        { "popup shadow", t.popup_shadow.colour, rgb(0x000000, 64) },
        { "selection", t.selection_fill, rgb(0x676A68) },
        { "selection stroke", t.selection_stroke.colour, rgb(0xF2F4EE) },
        { "hyperlink", t.hyperlink, rgb(0xF2F4EE) },
    };
    for (const auto& c : colours)
        EXPECT_EQ(c.value, c.expected) << c.name;

    EXPECT_EQ(t.item_spacing.x, 8);
    EXPECT_EQ(t.item_spacing.y, 8);
    EXPECT_EQ(t.button_padding.x, 16);
    EXPECT_EQ(t.button_padding.y, 8);
    EXPECT_EQ(t.interact_height, 32);
    EXPECT_EQ(t.scroll_bar_width, 8);
    EXPECT_EQ(t.window_rounding, 12);
    EXPECT_EQ(t.window_shadow.offset.y, 8);
    EXPECT_EQ(t.window_shadow.blur, 24);
    EXPECT_EQ(t.popup_shadow.offset.y, 4);
    EXPECT_EQ(t.popup_shadow.blur, 12);
    EXPECT_EQ(t.selection_stroke.width, 2);

    // Values the window does not name keep the toolkit's dark defaults.
    Theme dark = toolkit_dark_theme();
    EXPECT_EQ(t.warning, dark.warning);
    EXPECT_EQ(t.error, dark.error);
    EXPECT_EQ(t.menu_rounding, dark.menu_rounding);
    EXPECT_EQ(t.disabled_alpha, dark.disabled_alpha);
}

TEST(Theme, InstalledIntoTheToolkitsStyle)
{
    test::HeadlessGui gui;
    install_fonts_and_theme(gui.context());
    const ImGuiStyle& s = ImGui::GetStyle();
    // Dear ImGui keeps its style colours as floats; converting them back to packed 8-bit values
    // allows an exact comparison with rgb().
    EXPECT_EQ(ImGui::ColorConvertFloat4ToU32(s.Colors[ImGuiCol_Text]), rgb(0xF2F4EE));
    EXPECT_EQ(ImGui::ColorConvertFloat4ToU32(s.Colors[ImGuiCol_WindowBg]), rgb(0x0F1417));
    EXPECT_EQ(ImGui::ColorConvertFloat4ToU32(s.Colors[ImGuiCol_Button]), rgb(0x161C20));
    EXPECT_EQ(ImGui::ColorConvertFloat4ToU32(s.Colors[ImGuiCol_ButtonHovered]), rgb(0x20282D));
    EXPECT_EQ(ImGui::ColorConvertFloat4ToU32(s.Colors[ImGuiCol_ButtonActive]), rgb(0x2C363C));
    EXPECT_EQ(ImGui::ColorConvertFloat4ToU32(s.Colors[ImGuiCol_TextSelectedBg]), rgb(0x676A68));
    EXPECT_EQ(s.ItemSpacing.x, 8);
    EXPECT_EQ(s.FramePadding.x, 16);
    EXPECT_EQ(s.ScrollbarSize, 8);
    EXPECT_EQ(s.WindowRounding, 12);
    EXPECT_EQ(theme(gui.context()).text_styles.size(), 8u);
}

TEST(Fonts, FamiliesStartWithTheirOwnFontThenTheOthersNearestInWeight)
{
    FontDefinitions defs = window_font_definitions();
    using Keys = std::vector<std::string>;
    // The order decides which face draws a character: the first font in the list that holds it.
    // The two regular families try the other regular face before the bolder ones, and the two bold
    // families do the reverse. The toolkit's own font comes last in each list.
    EXPECT_EQ(*defs.family("proportional"),
        (Keys { "manrope", "plex-mono", "manrope-semibold", "space-grotesk", "toolkit-default" }));
    EXPECT_EQ(*defs.family("monospace"),
        (Keys { "plex-mono", "manrope", "manrope-semibold", "space-grotesk", "toolkit-default" }));
    EXPECT_EQ(*defs.family("heading"),
        (Keys { "space-grotesk", "manrope-semibold", "manrope", "plex-mono", "toolkit-default" }));
    EXPECT_EQ(*defs.family("semibold"),
        (Keys { "manrope-semibold", "space-grotesk", "manrope", "plex-mono", "toolkit-default" }));
    // A size this large shows that real font data was embedded under each key, not an empty or
    // stub entry.
    for (const auto& [key, data] : defs.fonts)
        EXPECT_GT(data.size(), 10000u) << key;
}

TEST(Fonts, EveryTextStyleGetsItsFamilyAtItsSize)
{
    test::HeadlessGui gui;
    install_fonts_and_theme(gui.context());
    // A frame is run before the fonts are looked up, so that the lookups below see a built atlas.
    gui.frame([](GuiContext&) {});
    for (const auto& style : theme(gui.context()).text_styles) {
        FontChoice f = text_style_font(gui.context(), style.name);
        ASSERT_NE(f.font, nullptr) << style.name;
        EXPECT_EQ(f.font->FontSize, style.size) << style.name;
        EXPECT_NE(f.font->FindGlyphNoFallback('A'), nullptr) << style.name;
    }
    // An unknown style name yields a null font, not a silent fall back to Body, so callers have to
    // check for it.
    EXPECT_EQ(text_style_font(gui.context(), "no such style").font, nullptr);
    // Text that picks no font is Body text.
    EXPECT_EQ(ImGui::GetIO().FontDefault, text_style_font(gui.context(), "Body").font);
    // An asked size that was not baked is drawn from the next larger one.
    FontChoice odd = gui.context().font("heading", 21);
    // The choice keeps the requested size next to the font it is drawn from. Between the baked 18
    // and 24, a request for 21 takes 24, so the glyphs are scaled down by 21/24 = 0.875 and not
    // enlarged from 18.
    EXPECT_EQ(odd.size, 21);
    EXPECT_EQ(odd.font->FontSize, 24);
}

// Drawn from the atlas itself: the glyph of `c` has pixels there.
bool baked(const ImFont* font, ImWchar c)
{
    const ImFontGlyph* g = font->FindGlyphNoFallback(c);
    return g && g->Visible && g->U1 > g->U0 && g->V1 > g->V0;
}

TEST(Fonts, LettersTheFontsHoldAreBakedOnceATextNeedsThem)
{
    test::HeadlessGui gui;
    install_fonts_and_theme(gui.context());
    const std::string letters = "\u0219 \u0416 \u03A9 \u1EA0";  // ș Ж Ω Ạ, all held by Manrope
    // The same letters as in the string above, without the spaces, which have no visible pixels
    // and would fail baked().
    const ImWchar codes[] = { 0x0219, 0x0416, 0x03A9, 0x1EA0 };
    auto draw = [&](GuiContext& c) {
        ImGui::Begin("text");
        ImGui::TextUnformatted(letters.c_str());
        {
            // The inner block ends the scope, and with it the heading font, before the window is
            // ended.
            FontScope scope(c.font("heading", 24));
            ImGui::TextUnformatted(letters.c_str());
        }
        ImGui::End();
    };
    gui.frame(draw);
    ImFont* body = text_style_font(gui.context(), "Body").font;
    // Before the letters are needed the atlas holds stand-ins as wide as
    // them: the line does not change its width once they are baked.
    float width_before = body->CalcTextSizeA(14, FLT_MAX, 0, letters.c_str()).x;
    gui.frames(3, draw);
    // Looked up again because baking new letters can rebuild the atlas, after which a font pointer
    // taken earlier may no longer be valid.
    body = text_style_font(gui.context(), "Body").font;
    ImFont* heading = gui.context().font("heading", 24).font;
    ImFont* semibold = gui.context().font("semibold", 24).font;
    for (ImWchar c : codes) {
        EXPECT_TRUE(baked(body, c)) << std::hex << c;
        EXPECT_TRUE(baked(heading, c)) << std::hex << c;
    }
    // Measured at 14, the size of Body, as before the baking. A difference would mean that
    // laid-out text shifts when its letters arrive.
    EXPECT_NEAR(body->CalcTextSizeA(14, FLT_MAX, 0, letters.c_str()).x, width_before, 0.01f);
    // Space Grotesk lacks Ж: the next font of the heading family, Manrope
    // SemiBold, draws it (which face exactly: text_pixels_test).
    EXPECT_FLOAT_EQ(heading->FindGlyphNoFallback(0x0416)->AdvanceX, semibold->FindGlyphNoFallback(0x0416)->AdvanceX);

    // A character no font holds (an emoji) is the replacement mark, and
    // asking for it again and again builds nothing more.
    ImFont* before = text_style_font(gui.context(), "Body").font;
    // Several frames ask for the same character, so a request that stayed open would have the
    // chance to rebuild the atlas; an unchanged font pointer is taken as the sign that none
    // happened.
    gui.frames(4, [&](GuiContext&) {
        ImGui::Begin("text");
        ImGui::TextUnformatted("\U0001F39B");
        ImGui::End();
    });
    EXPECT_EQ(text_style_font(gui.context(), "Body").font, before) << "the atlas was built again";
    EXPECT_EQ(before->FindGlyphNoFallback(0x1F39B), nullptr);
}

TEST(FontCoverage, ReadsTheCharactersAFontHoldsAndTheirWidths)
{
    auto defs = window_font_definitions();
    // An unknown key gives an empty span, so a renamed font shows up as missing characters in the
    // checks below.
    auto data = [&](std::string_view key) {
        for (const auto& [k, d] : defs.fonts)
            if (k == key) return d;
        return std::span<const std::uint8_t> {};
    };
    // The second argument is the limit below which characters are read; 0x3000 lies above all five
    // letters checked next, the highest being 0x1EA0.
    FontCoverage manrope = font_coverage(data("manrope"), 0x3000);
    for (char32_t c : { U'A', U'\u0219', U'\u0416', U'\u03A9', U'\u1EA0' }) {
        const HeldCharacter* h = manrope.find(c);
        ASSERT_NE(h, nullptr) << std::hex << static_cast<unsigned>(c);
        EXPECT_GT(h->advance_units, 0);
    }
    EXPECT_EQ(manrope.find(0x1F39B), nullptr);
    EXPECT_GT(manrope.pixel_scale, 0);
    FontCoverage grotesk = font_coverage(data("space-grotesk"), 0x3000);
    EXPECT_NE(grotesk.find(U'\u0219'), nullptr);
    // Together with the line before, this shows that coverage is per character: the face holds one
    // letter beyond basic Latin and lacks another, which is why the heading family needs its
    // fallbacks.
    EXPECT_EQ(grotesk.find(U'\u0416'), nullptr);
    // Below the limit only; nothing from bytes that are no font.
    EXPECT_EQ(font_coverage(data("manrope"), 0x100).find(U'\u0219'), nullptr);
    const std::uint8_t junk[64] = { 0, 1, 0, 0, 0, 9 };
    EXPECT_TRUE(font_coverage(junk, 0x3000).held.empty());
}

}  // namespace
}  // namespace halvex::ui
