#pragma once
// The window's one fixed dark look: text styles, spacing, the colours of
// windows, popups and selections, and the looks of the widget states. Panels
// take their own colours from the palette; these are what every widget falls
// back on.

#include "ui/shell/containers.hpp"

#include <imgui.h>
#include <string>
#include <string_view>
#include <vector>

namespace halvex::ui {

inline constexpr std::string_view family_proportional = "proportional";
inline constexpr std::string_view family_monospace = "monospace";
inline constexpr std::string_view family_heading = "heading";
inline constexpr std::string_view family_semibold = "semibold";

struct TextStyle {
    std::string name;  // "Heading", "h3", "Body", "Button", "Small", "caption", "overline", "Monospace"
    float size = 14;
    std::string family;
    bool operator==(const TextStyle&) const = default;
};

struct Stroke {
    float width = 0;
    ImU32 colour = 0;
    bool operator==(const Stroke&) const = default;
};

struct WidgetLook {
    ImU32 fill = 0;  // the widget's background
    ImU32 weak_fill = 0;
    Stroke border;  // the outline
    Stroke foreground;  // text and icons
    float rounding = 0;
    float expansion = 0;
    bool operator==(const WidgetLook&) const = default;
};

struct Shadow {
    ImVec2 offset;
    float blur = 0;
    float spread = 0;
    ImU32 colour = 0;
};

struct Theme {
    std::vector<TextStyle> text_styles;
    ImVec2 item_spacing;
    ImVec2 button_padding;
    float interact_height = 0;  // minimum height of interactive widgets
    float scroll_bar_width = 0;

    ImU32 text = 0;  // text that sets no colour of its own
    ImU32 panel_fill = 0;
    ImU32 extreme_background = 0;  // inside text fields and other sunken areas
    ImU32 faint_background = 0;
    ImU32 window_fill = 0;
    Stroke window_border;
    float window_rounding = 0;
    Shadow window_shadow;
    Shadow popup_shadow;
    float menu_rounding = 0;
    ImU32 selection_fill = 0;
    Stroke selection_stroke;
    ImU32 hyperlink = 0;
    ImU32 warning = 0;
    ImU32 error = 0;
    float disabled_alpha = 0;

    WidgetLook noninteractive, inactive, hovered, active, open;
};

// The toolkit's own dark look in these terms (what apply_theme starts from).
Theme toolkit_dark_theme();
// Writes the text styles, spacing and colours of the window into the theme.
void apply_theme(Theme& theme);
// Carries the theme over to the toolkit's style.
void apply_to_toolkit(const Theme& theme, ImGuiStyle& style);

// The theme installed in the context (the toolkit's dark one before that).
const Theme& theme(GuiContext& context);
void set_theme(GuiContext& context, Theme theme);
// The font of a named text style; a null font for an unknown name.
FontChoice text_style_font(GuiContext& context, std::string_view style);

}  // namespace halvex::ui
