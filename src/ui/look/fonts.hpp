#pragma once
// The window's fonts: four embedded TrueType fonts under their keys, arranged
// into families (ordered lists of keys; the first font with a glyph draws it),
// baked into the toolkit's atlas at the sizes the text styles use.

#include "ui/shell/gui_context.hpp"

#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace halvex::ui {

// The key of the toolkit's own built-in font, which ends every family.
inline constexpr std::string_view toolkit_font_key = "toolkit-default";

struct FontDefinitions {
    std::vector<std::pair<std::string, std::span<const std::uint8_t>>> fonts;  // key, TrueType data
    std::vector<std::pair<std::string, std::vector<std::string>>> families;  // family, keys in order

    const std::vector<std::string>* family(std::string_view name) const;
    std::vector<std::string>& family_or_insert(std::string_view name);
};

// The toolkit's defaults: its built-in font in the proportional and the
// monospace family.
FontDefinitions toolkit_font_definitions();
// The toolkit's defaults with the four embedded fonts added and arranged.
FontDefinitions window_font_definitions();
// Installs the definitions: from the next frame the atlas holds every family
// at the sizes of the installed text styles and a few more, with the
// characters the window's texts have needed so far (see ui/glyph_atlas).
void font_definitions(GuiContext& context);
void install_font_definitions(GuiContext& context, FontDefinitions definitions);
// The fonts, then the theme; once, before the first frame.
void install_fonts_and_theme(GuiContext& context);

}  // namespace halvex::ui
