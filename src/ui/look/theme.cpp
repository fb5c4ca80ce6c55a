#include "ui/look/theme.hpp"

#include <algorithm>

namespace halvex::ui {
namespace {

ImU32 from_toolkit(ImVec4 c)
{
    return ImGui::ColorConvertFloat4ToU32(c);
}
ImVec4 to_toolkit(ImU32 c)
{
    return ImGui::ColorConvertU32ToFloat4(c);
}

}  // namespace

Theme toolkit_dark_theme()
{
    ImGuiStyle s;
    ImGui::StyleColorsDark(&s);
    const ImVec4* c = s.Colors;
    Theme t;
    t.text_styles = {
        { "Heading", 18, std::string(family_proportional) },
        { "Body", 13, std::string(family_proportional) },
        { "Button", 13, std::string(family_proportional) },
        { "Small", 9, std::string(family_proportional) },
        { "Monospace", 13, std::string(family_monospace) },
    };
    t.item_spacing = s.ItemSpacing;
    t.button_padding = s.FramePadding;
    t.interact_height = 0;
    t.scroll_bar_width = s.ScrollbarSize;
    t.text = from_toolkit(c[ImGuiCol_Text]);
    t.panel_fill = from_toolkit(c[ImGuiCol_WindowBg]);
    t.extreme_background = from_toolkit(c[ImGuiCol_FrameBg]);
    t.faint_background = from_toolkit(c[ImGuiCol_ChildBg]);
    t.window_fill = from_toolkit(c[ImGuiCol_WindowBg]);
    t.window_border = { s.WindowBorderSize, from_toolkit(c[ImGuiCol_Border]) };
    t.window_rounding = s.WindowRounding;
    t.menu_rounding = s.PopupRounding;
    t.selection_fill = from_toolkit(c[ImGuiCol_TextSelectedBg]);
    t.selection_stroke = { 1, from_toolkit(c[ImGuiCol_NavHighlight]) };
    t.hyperlink = from_toolkit(c[ImGuiCol_ButtonActive]);
    t.warning = rgb(0xFFC857);
    t.error = rgb(0xFF5050);
    t.disabled_alpha = s.DisabledAlpha;
    auto look = [&](ImGuiCol fill, ImGuiCol border) {
        return WidgetLook { from_toolkit(c[fill]), from_toolkit(c[fill]),
            { s.FrameBorderSize, from_toolkit(c[border]) }, { 1, from_toolkit(c[ImGuiCol_Text]) }, s.FrameRounding, 0 };
    };
    t.noninteractive = look(ImGuiCol_WindowBg, ImGuiCol_Separator);
    t.inactive = look(ImGuiCol_Button, ImGuiCol_Border);
    t.hovered = look(ImGuiCol_ButtonHovered, ImGuiCol_Border);
    t.active = look(ImGuiCol_ButtonActive, ImGuiCol_Border);
    t.open = look(ImGuiCol_Header, ImGuiCol_Border);
    return t;
}

void apply_theme(Theme& t)
{
    t.text_styles = {
        { "Heading", 24, std::string(family_proportional) },
        { "h3", 18, std::string(family_proportional) },
        { "Body", 14, std::string(family_proportional) },
        { "Button", 14, std::string(family_proportional) },
        { "Small", 12, std::string(family_proportional) },
        { "caption", 11, std::string(family_proportional) },
        { "overline", 10, std::string(family_monospace) },
        { "Monospace", 13, std::string(family_monospace) },
    };
    t.item_spacing = { 8, 8 };
    t.button_padding = { 16, 8 };
    t.interact_height = 32;
    t.scroll_bar_width = 8;

    t.text = rgb(0xF2F4EE);
    t.panel_fill = rgb(0x090C0E);
    t.extreme_background = rgb(0x090C0E);
    t.faint_background = rgb(0x0F1417);
    t.window_fill = rgb(0x0F1417);
    t.window_border = { 1, rgb(0x39444A) };
    t.window_rounding = 12;
    t.window_shadow = { { 0, 8 }, 24, 0, rgb(0x000000, 89) };
    t.popup_shadow = { { 0, 4 }, 12, 0, rgb(0x000000, 64) };
    t.selection_fill = rgb(0x676A68);
    t.selection_stroke = { 2, rgb(0xF2F4EE) };
    t.hyperlink = rgb(0xF2F4EE);

    // The weak fill of labels and frames stays the dark default #1B1B1B.
    t.noninteractive = { rgb(0x0F1417), rgb(0x1B1B1B), { 1, rgb(0x232B30) }, { 1, rgb(0xB8C3C7) }, 4, 0 };
    t.inactive = { rgb(0x161C20), rgb(0x161C20), { 1, rgb(0x39444A) }, { 1, rgb(0xF2F4EE) }, 4, 0 };
    t.hovered = { rgb(0x20282D), rgb(0x20282D), { 1, rgb(0x8D9AA0) }, { 1, rgb(0xF2F4EE) }, 4, 0 };
    t.active = { rgb(0x2C363C), rgb(0x2C363C), { 1, rgb(0xD3D4CA) }, { 1, rgb(0xF2F4EE) }, 4, 0 };
    t.open = { rgb(0x20282D), rgb(0x20282D), { 1, rgb(0x39444A) }, { 1, rgb(0xF2F4EE) }, 4, 0 };
}

void apply_to_toolkit(const Theme& t, ImGuiStyle& s)
{
    ImGui::StyleColorsDark(&s);
    s.ItemSpacing = t.item_spacing;
    s.FramePadding = t.button_padding;
    s.ScrollbarSize = t.scroll_bar_width;
    s.WindowRounding = t.window_rounding;
    s.WindowBorderSize = t.window_border.width;
    s.ChildRounding = t.noninteractive.rounding;
    s.FrameRounding = t.inactive.rounding;
    s.FrameBorderSize = t.inactive.border.width;
    s.GrabRounding = t.inactive.rounding;
    s.PopupRounding = t.menu_rounding;
    s.DisabledAlpha = t.disabled_alpha;
    ImVec4* c = s.Colors;
    c[ImGuiCol_Text] = to_toolkit(t.text);
    c[ImGuiCol_TextDisabled] = to_toolkit(rgb(0x8D9AA0));
    c[ImGuiCol_WindowBg] = to_toolkit(t.window_fill);
    c[ImGuiCol_ChildBg] = to_toolkit(t.faint_background & ~IM_COL32_A_MASK);  // children draw no fill of their own
    c[ImGuiCol_PopupBg] = to_toolkit(t.window_fill);
    c[ImGuiCol_Border] = to_toolkit(t.window_border.colour);
    c[ImGuiCol_FrameBg] = to_toolkit(t.extreme_background);
    c[ImGuiCol_FrameBgHovered] = to_toolkit(t.extreme_background);
    c[ImGuiCol_FrameBgActive] = to_toolkit(t.extreme_background);
    c[ImGuiCol_Button] = to_toolkit(t.inactive.fill);
    c[ImGuiCol_ButtonHovered] = to_toolkit(t.hovered.fill);
    c[ImGuiCol_ButtonActive] = to_toolkit(t.active.fill);
    c[ImGuiCol_Header] = to_toolkit(t.open.fill);
    c[ImGuiCol_HeaderHovered] = to_toolkit(t.hovered.fill);
    c[ImGuiCol_HeaderActive] = to_toolkit(t.active.fill);
    c[ImGuiCol_CheckMark] = to_toolkit(t.inactive.foreground.colour);
    c[ImGuiCol_Separator] = to_toolkit(t.noninteractive.border.colour);
    c[ImGuiCol_TextSelectedBg] = to_toolkit(t.selection_fill);
    // The application paints its own focus rings: the toolkit's would be a
    // second one round every focused widget.
    c[ImGuiCol_NavHighlight] = ImVec4(0, 0, 0, 0);
    c[ImGuiCol_ScrollbarBg] = to_toolkit(t.panel_fill & ~IM_COL32_A_MASK);
    c[ImGuiCol_ScrollbarGrab] = to_toolkit(t.inactive.border.colour);
    c[ImGuiCol_ScrollbarGrabHovered] = to_toolkit(t.hovered.border.colour);
    c[ImGuiCol_ScrollbarGrabActive] = to_toolkit(t.active.border.colour);
    c[ImGuiCol_ModalWindowDimBg] = to_toolkit(rgb(0x000000, 100));
}

const Theme& theme(GuiContext& context)
{
    static const Theme fallback = toolkit_dark_theme();
    const Theme* installed = context.memory().get<Theme>(fixed_id("halvex.theme"));
    return installed ? *installed : fallback;
}

void set_theme(GuiContext& context, Theme t)
{
    ImGui::SetCurrentContext(context.imgui());
    apply_to_toolkit(t, ImGui::GetStyle());
    context.memory().insert(fixed_id("halvex.theme"), std::move(t));
}

FontChoice text_style_font(GuiContext& context, std::string_view style)
{
    const auto& styles = theme(context).text_styles;
    auto it = std::find_if(styles.begin(), styles.end(), [&](const TextStyle& s) { return s.name == style; });
    if (it == styles.end()) return {};
    return context.font(it->family, it->size);
}

}  // namespace halvex::ui
