#include "ui/look/fonts.hpp"

#include "ui/look/glyph_atlas.hpp"
#include "ui/look/theme.hpp"
#include "ui/shell/embedded.hpp"

#include <algorithm>
#include <memory>
#include <set>

namespace halvex::ui {
namespace {

// Baked from the start: what the window's own texts are written in. Every
// other character is baked once a text needs it.
std::u32string base_characters()
{
    std::u32string base;
    for (char32_t c = 0x20; c < 0x7F; ++c)
        base += c;
    return base + U"\u2026\u00D7\u2019";
}

// Sizes baked beyond those of the text styles: buttons, the titles of the
// rows (headings that shrink to fit draw from the next larger size).
std::set<float> extra_sizes(std::string_view family)
{
    if (family == family_heading) return { 16, 18, 24, 32 };
    if (family == family_semibold) return { 14, 16, 24 };
    if (family == family_monospace) return { 18 };
    return {};
}

ImFont* bake_family(GuiContext& context, ImFontAtlas& atlas, const FontDefinitions& defs, const std::string& family,
    const std::vector<std::string>& keys, float size, float density, const ImWchar* ranges)
{
    ImFont* font = nullptr;
    bool first = true;
    for (const auto& key : keys) {
        ImFontConfig config;
        config.MergeMode = !first;
        config.RasterizerDensity = density;
        config.OversampleH = 2;
        config.OversampleV = 1;
        config.PixelSnapH = false;
        config.FontDataOwnedByAtlas = false;  // static data
        if (key == toolkit_font_key) {
            config.SizePixels = size;
            config.GlyphRanges = ranges;  // never before a font of ours that holds the character
            ImFont* added = atlas.AddFontDefault(&config);
            font = font ? font : added;
            first = false;
            continue;
        }
        auto it = std::find_if(defs.fonts.begin(), defs.fonts.end(), [&](const auto& f) { return f.first == key; });
        if (it == defs.fonts.end()) continue;
        auto data = it->second;
        ImFont* added = atlas.AddFontFromMemoryTTF(
            const_cast<std::uint8_t*>(data.data()), static_cast<int>(data.size()), size, &config, ranges);
        font = font ? font : added;
        first = false;
    }
    if (font) context.register_font(family, size, font);
    return font;
}

}  // namespace

const std::vector<std::string>* FontDefinitions::family(std::string_view name) const
{
    for (const auto& [n, keys] : families)
        if (n == name) return &keys;
    return nullptr;
}

std::vector<std::string>& FontDefinitions::family_or_insert(std::string_view name)
{
    for (auto& [n, keys] : families)
        if (n == name) return keys;
    families.emplace_back(std::string(name), std::vector<std::string> {});
    return families.back().second;
}

FontDefinitions toolkit_font_definitions()
{
    FontDefinitions defs;
    defs.families.push_back({ std::string(family_proportional), { std::string(toolkit_font_key) } });
    defs.families.push_back({ std::string(family_monospace), { std::string(toolkit_font_key) } });
    return defs;
}

FontDefinitions window_font_definitions()
{
    FontDefinitions defs = toolkit_font_definitions();
    defs.fonts.emplace_back("manrope", embedded::font_manrope());
    defs.fonts.emplace_back("manrope-semibold", embedded::font_manrope_semibold());
    defs.fonts.emplace_back("space-grotesk", embedded::font_space_grotesk());
    defs.fonts.emplace_back("plex-mono", embedded::font_plex_mono());
    auto put_first = [&](std::string_view family, std::string key) {
        auto& keys = defs.family_or_insert(family);
        keys.insert(keys.begin(), std::move(key));
    };
    put_first(family_proportional, "manrope");
    put_first(family_monospace, "plex-mono");
    put_first(family_heading, "space-grotesk");
    put_first(family_semibold, "manrope-semibold");
    const auto proportional = *defs.family(family_proportional);
    for (auto family : { family_heading, family_semibold }) {
        auto& keys = defs.family_or_insert(family);
        for (const auto& key : proportional)
            if (std::find(keys.begin(), keys.end(), key) == keys.end()) keys.push_back(key);
    }
    return defs;
}

void install_font_definitions(GuiContext& context, FontDefinitions definitions)
{
    auto growth = std::make_shared<GlyphGrowth>(definitions.fonts, base_characters());
    context.set_font_installer(
        [defs = std::move(definitions), growth](GuiContext& ctx, ImFontAtlas& atlas, float density) {
            const ImWchar* ranges = growth->ranges();
            struct Baked {
                ImFont* font;
                const std::vector<std::string>* keys;
                float size;
            };
            std::vector<Baked> baked;
            for (const auto& [family, keys] : defs.families) {
                std::set<float> sizes = extra_sizes(family);
                for (const auto& style : theme(ctx).text_styles)
                    if (style.family == family) sizes.insert(style.size);
                for (float size : sizes)
                    if (ImFont* font = bake_family(ctx, atlas, defs, family, keys, size, density, ranges))
                        baked.push_back({ font, &keys, size });
            }
            growth->reserve(atlas);
            atlas.Build();
            for (const auto& b : baked)
                growth->add_stand_ins(atlas, *b.font, *b.keys, b.size);
            // Text that picks no font is Body text.
            ImGui::GetIO().FontDefault = text_style_font(ctx, "Body").font;
        });
    context.set_atlas_watch(
        [growth](const ImDrawData& frame) { return growth->take_needed(frame, *ImGui::GetIO().Fonts); });
}

void font_definitions(GuiContext& context)
{
    install_font_definitions(context, window_font_definitions());
}

void install_fonts_and_theme(GuiContext& context)
{
    font_definitions(context);
    // The toolkit keeps one style, so the look cannot follow the system's
    // light or dark setting.
    Theme t = toolkit_dark_theme();
    apply_theme(t);
    set_theme(context, std::move(t));
}

}  // namespace halvex::ui
