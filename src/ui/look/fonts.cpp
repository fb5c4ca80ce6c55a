#include "ui/look/fonts.hpp"

#include "ui/look/glyph_atlas.hpp"
#include "ui/look/glyph_pixels.hpp"
#include "ui/look/theme.hpp"
#include "ui/shell/embedded.hpp"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <set>

namespace halvex::ui {
namespace {

// The embedded faces, with their weights (400 regular, 600 semibold, 700
// bold); at equal distance in weight a family falls back on them in this
// order.
struct EmbeddedFace {
    std::string_view key;
    int weight;
    std::span<const std::uint8_t> (*data)();
};
constexpr EmbeddedFace embedded_faces[] = {
    { "manrope", 400, embedded::font_manrope },
    { "manrope-semibold", 600, embedded::font_manrope_semibold },
    { "space-grotesk", 700, embedded::font_space_grotesk },
    { "plex-mono", 400, embedded::font_plex_mono },
};

int face_weight(std::string_view key)
{
    for (const EmbeddedFace& face : embedded_faces)
        if (face.key == key) return face.weight;
    return 400;
}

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

// Every family at every size of the text styles: a style drawn in another
// family ("caption" times in the monospace one, "h3" in the heading one)
// then has glyphs of its own size, never ones scaled down from a larger.
std::set<float> baked_sizes(GuiContext& context, std::string_view family)
{
    std::set<float> sizes = extra_sizes(family);
    for (const auto& style : theme(context).text_styles)
        sizes.insert(style.size);
    return sizes;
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
        // One texel per pixel: glyphs are drawn on whole pixels (see
        // ui/glyph_pixels), where oversampled ones would only be softer.
        config.OversampleH = 1;
        config.OversampleV = 1;
        config.PixelSnapH = false;  // whole pixels of the density, not of points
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
    for (const EmbeddedFace& face : embedded_faces)
        defs.fonts.emplace_back(std::string(face.key), face.data());
    // The families of our own end with the toolkit's proportional fonts.
    const auto toolkit_fonts = *defs.family(family_proportional);
    const std::pair<std::string_view, std::string_view> first_faces[]
        = { { family_proportional, "manrope" }, { family_monospace, "plex-mono" }, { family_heading, "space-grotesk" },
              { family_semibold, "manrope-semibold" } };
    for (auto [family, first] : first_faces) {
        auto& keys = defs.family_or_insert(family);
        if (keys.empty()) keys = toolkit_fonts;
        // After its own face every other one, the nearest in weight first: a
        // letter Space Grotesk Bold lacks is drawn in Manrope SemiBold, not
        // thin among bold ones, and one Manrope lacks in another regular face.
        int weight = face_weight(first);
        std::vector<const EmbeddedFace*> others;
        for (const EmbeddedFace& face : embedded_faces)
            if (face.key != first) others.push_back(&face);
        std::stable_sort(others.begin(), others.end(), [&](const EmbeddedFace* a, const EmbeddedFace* b) {
            return std::abs(a->weight - weight) < std::abs(b->weight - weight);
        });
        std::vector<std::string> ours { std::string(first) };
        for (const EmbeddedFace* face : others)
            ours.emplace_back(face->key);
        keys.insert(keys.begin(), ours.begin(), ours.end());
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
                int mark;
            };
            std::vector<Baked> baked;
            for (const auto& [family, keys] : defs.families)
                for (float size : baked_sizes(ctx, family))
                    if (ImFont* font = bake_family(ctx, atlas, defs, family, keys, size, density, ranges))
                        baked.push_back({ font, &keys, size, reserve_replacement_mark(atlas, size * density) });
            growth->reserve(atlas);
            atlas.Build();
            for (const auto& b : baked) {
                put_glyphs_on_pixels(*b.font, density);
                add_replacement_mark(atlas, *b.font, b.mark, density);
                growth->add_stand_ins(atlas, *b.font, *b.keys, b.size, density);
            }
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
