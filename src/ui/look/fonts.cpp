#include "ui/look/fonts.hpp"

#include "ui/shell/embedded.hpp"
#include "ui/look/theme.hpp"

#include <algorithm>
#include <set>

namespace halvex::ui {
namespace {

// Latin with its first extension, general punctuation, the euro and the
// trade mark sign: what the window's texts and the users' names need.
const ImWchar glyph_ranges[] = { 0x0020, 0x017F, 0x2000, 0x206F, 0x20AC, 0x20AC, 0x2122, 0x2122, 0x2190, 0x2193, 0 };

// Sizes baked beyond those of the text styles: buttons, row titles, headings
// that shrink to fit.
std::set<float> extra_sizes(std::string_view family)
{
    if (family == family_heading) return { 14, 16, 18, 20, 24, 32 };
    if (family == family_semibold) return { 12, 13, 14, 16, 18, 24 };
    if (family == family_monospace) return { 18 };
    return { 16 };
}

void bake_family(GuiContext& context, ImFontAtlas& atlas, const FontDefinitions& defs, const std::string& family,
    const std::vector<std::string>& keys, float size, float density)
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
            ImFont* added = atlas.AddFontDefault(&config);
            font = font ? font : added;
            first = false;
            continue;
        }
        auto it = std::find_if(defs.fonts.begin(), defs.fonts.end(), [&](const auto& f) { return f.first == key; });
        if (it == defs.fonts.end()) continue;
        auto data = it->second;
        ImFont* added = atlas.AddFontFromMemoryTTF(
            const_cast<std::uint8_t*>(data.data()), static_cast<int>(data.size()), size, &config, glyph_ranges);
        font = font ? font : added;
        first = false;
    }
    if (font) context.register_font(family, size, font);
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
    context.set_font_installer([defs = std::move(definitions)](GuiContext& ctx, ImFontAtlas& atlas, float density) {
        for (const auto& [family, keys] : defs.families) {
            std::set<float> sizes = extra_sizes(family);
            for (const auto& style : theme(ctx).text_styles)
                if (style.family == family) sizes.insert(style.size);
            for (float size : sizes)
                bake_family(ctx, atlas, defs, family, keys, size, density);
        }
        // Text that picks no font is Body text.
        ImGui::GetIO().FontDefault = text_style_font(ctx, "Body").font;
    });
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
