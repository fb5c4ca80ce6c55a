#include "ui/widgets/buttons.hpp"

#include "ui/look/theme.hpp"
#include "ui/widgets/text.hpp"

#include <algorithm>
#include <string>

namespace halvex::ui {
namespace {

constexpr ImU32 disabled_fill = rgb(0x161C20);

constexpr double changed_action_pause = 0.5;  // seconds

// What a button slot did last, and when that changed under the pointer.
struct ActionSlot {
    std::string action;
    double changed_at = -1e9;
};

// A button whose action changes under the pointer (an "Update" that became
// "Uninstall" when the update ended) ignores presses for a moment, so the
// second press of a double click cannot land on the new action.
bool takes_presses(GuiContext& ui, ImGuiID slot_id, std::string_view action, const ImRect& bb)
{
    ActionSlot& slot = ui.memory().get_or_insert(slot_id, ActionSlot { std::string(action) });
    double now = ImGui::GetTime();
    if (slot.action != action) {
        slot.action = std::string(action);
        if (ImGui::IsMouseHoveringRect(bb.Min, bb.Max)) slot.changed_at = now;
    }
    return now - slot.changed_at >= changed_action_pause;
}

// The button's rectangle with its interaction; nothing reacts when disabled,
// and only the pointer's hovering counts while it takes no presses.
Response interact(GuiContext& ui, ImGuiID id, const ImRect& bb, bool enabled, bool presses = true)
{
    Response r { id, bb.Min, bb.Max, enabled };
    ImGuiItemFlags flags = enabled ? ImGuiItemFlags_None : ImGuiItemFlags_Disabled | ImGuiItemFlags_NoNav;
    if (ImGui::ItemAdd(bb, id, nullptr, flags) && enabled) {
        if (presses)
            r.clicked = ImGui::ButtonBehavior(bb, id, &r.hovered, &r.held, ImGuiButtonFlags_NoHoveredOnFocus);
        else
            r.hovered = ImGui::ItemHoverable(bb, id, ImGuiItemFlags_None);
        r.focused = has_keyboard_focus(ui, id);
    }
    // Pressed through assistive technology: the same as a click, scrolled
    // out of view or not.
    if (enabled && ui.take_access_request(id, platform::AccessRequestKind::Invoke)) r.clicked = true;
    return r;
}

void paint_centred_text(ImDrawList* painter, FontChoice font, const ImRect& bb, ImU32 colour, std::string_view text)
{
    ImVec2 size = text_size(font, text);
    ImVec2 at { bb.Min.x + (bb.GetWidth() - size.x) * 0.5f, bb.Min.y + (bb.GetHeight() - size.y) * 0.5f };
    paint_text(painter, font, at, ImGui::GetColorU32(colour), text);
}

}  // namespace

ButtonColours button_colours_of(ButtonStyle style)
{
    return { button_colour(rest_fill, style), button_colour(hover_fill, style), button_colour(pressed_fill, style),
        button_colour(border_colour, style), button_colour(text_colour, style) };
}

Response styled_button(GuiContext& ui, ButtonStyle style, std::string_view text, bool enabled, float min_width,
    float min_height, float font_size)
{
    return styled_button(ui, button_colours_of(style), text, enabled, min_width, min_height, font_size);
}

Response styled_button(GuiContext& ui, const ButtonColours& colours, std::string_view text, bool enabled,
    float min_width, float min_height, float font_size)
{
    const Theme& t = theme(ui);
    FontChoice font = ui.font(family_semibold, font_size);
    ImVec2 content = text_size(font, text);
    ImVec2 size { std::max(min_width, content.x + 2 * t.button_padding.x),
        std::max({ min_height, content.y + 2 * t.button_padding.y, t.interact_height }) };

    // Disabled: faded like every disabled widget of the toolkit.
    ImGui::BeginDisabled(!enabled);
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    ImGuiID id = window->GetID(text.data(), text.data() + text.size());
    ImVec2 at = window->DC.CursorPos;
    ImRect bb(at, { at.x + size.x, at.y + size.y });
    ImGui::ItemSize(size);
    Response r = interact(ui, id, bb, enabled);

    ImU32 fill = disabled_fill, border = faint_border, label = palette.hint_text;
    if (enabled) {
        // The pressed look also marks keyboard focus and the frame of the click.
        fill = r.held || r.focused || r.clicked ? colours.pressed : r.hovered ? colours.hover : colours.rest;
        border = colours.border;
        label = colours.text;
    }
    ImDrawList* painter = window->DrawList;
    painter->AddRectFilled(bb.Min, bb.Max, ImGui::GetColorU32(fill), 4);
    painter->AddRect(bb.Min, bb.Max, ImGui::GetColorU32(border), 4, 0, 1);
    paint_centred_text(painter, font, bb, label, text);
    announce(ui, AccessRole::Button, std::string(text), r);
    paint_focus_outline(ui, r);
    ImGui::EndDisabled();
    return r;
}

void paint_focus_outline(GuiContext&, const Response& r)
{
    if (!r.focused) return;
    ImDrawList* painter = ImGui::GetWindowDrawList();
    // The toolkit strokes a rectangle half a pixel inside the corners it is
    // given; each ring's path lies one pixel inside its own rectangle, so the
    // 2 px strokes cover 1 to 3 and 3 to 5 px from the edge.
    painter->AddRect({ r.min.x + 1.5f, r.min.y + 1.5f }, { r.max.x - 1.5f, r.max.y - 1.5f }, palette.text, 3, 0, 2);
    // The dark ring inside the light one keeps the outline visible on light and dark fills alike.
    painter->AddRect(
        { r.min.x + 3.5f, r.min.y + 3.5f }, { r.max.x - 3.5f, r.max.y - 3.5f }, palette.background, 2, 0, 2);
}

void start_focus_here(GuiContext&, const Response& r)
{
    if (r.id == 0 || !ImGui::IsWindowAppearing()) return;
    ImGuiContext& g = *ImGui::GetCurrentContext();
    ImGui::SetFocusID(r.id, ImGui::GetCurrentWindow());
    // The window's own first-widget focus would replace it at the frame's end.
    g.NavInitRequest = false;
    g.NavInitResult.ID = 0;
    g.NavDisableHighlight = false;
}

Response menu_item(GuiContext& ui, std::string_view text, bool danger)
{
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    ImGuiID id = window->GetID(text.data(), text.data() + text.size());
    ImVec2 at = window->DC.CursorPos;
    ImVec2 size { std::max(ImGui::GetContentRegionAvail().x, 1.f), 32 };
    ImRect bb(at, { at.x + size.x, at.y + size.y });
    ImGui::ItemSize(size);
    Response r = interact(ui, id, bb, true);

    ImDrawList* painter = window->DrawList;
    if (r.hovered) painter->AddRectFilled(bb.Min, bb.Max, palette.hover_fill, 4);
    FontChoice font = ui.font(family_proportional, 14);
    ImVec2 content = text_size(font, text);
    ImVec2 text_at { bb.Min.x + 12, bb.Min.y + (size.y - content.y) * 0.5f };
    paint_text(painter, font, text_at, danger ? palette.error : palette.text, text);
    announce(ui, AccessRole::MenuItem, std::string(text), r);
    paint_focus_outline(ui, r);
    return r;
}

Response row_action_button(GuiContext& ui, ImRect rect, const RowButton& button)
{
    const auto& [text, accessible_label, style, enabled, dark_rest_fill, corners, font_size] = button;
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    ImGuiID id = window->GetID(accessible_label.data(), accessible_label.data() + accessible_label.size());
    bool presses = takes_presses(ui, window->GetID("##row-action-slot"), accessible_label, rect);
    Response r = interact(ui, id, rect, enabled, presses);
    bool hovered = r.hovered && enabled;

    ImU32 fill = transparent, label = palette.text;
    switch (style) {
    case RowButtonStyle::Light:
        fill = hovered ? palette.text : palette.primary_fill;
        label = palette.background;
        break;
    case RowButtonStyle::Dark:
        fill = hovered ? palette.pressed_fill : dark_rest_fill;
        break;
    case RowButtonStyle::Quiet:
        fill = hovered ? palette.hover_fill : transparent;
        label = hovered ? palette.text : palette.hint_text;
        break;
    }
    if (!enabled) label = palette.hint_text;
    ImDrawList* painter = window->DrawList;
    if (fill & IM_COL32_A_MASK) painter->AddRectFilled(rect.Min, rect.Max, fill, corners.radius, corners.corners);
    paint_centred_text(painter, ui.font(family_semibold, font_size), rect, label, text);
    if (hovered) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
    announce(ui, AccessRole::Button, std::string(accessible_label), r);
    paint_focus_outline(ui, r);
    return r;
}

}  // namespace halvex::ui
