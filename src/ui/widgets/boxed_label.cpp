/*
 * Measures a text, draws a filled and optionally bordered box around it and reports the result as
 * a label that can be hovered but not clicked.
 */
#include "ui/widgets/boxed_label.hpp"

#include <algorithm>
#include <imgui_internal.h>

namespace halvex::ui {

Response boxed_label(GuiContext& ui, const RichText& text, const BoxLook& look, float align)
{
    FontChoice font = ui.font(text.family, text.size);
    ImVec2 content = text_size(font, text.text);
    ImVec2 size { content.x + 2 * look.margin.x, content.y + 2 * look.margin.y };
    float available = ImGui::GetContentRegionAvail().x;
    ImVec2 at = ImGui::GetCursorScreenPos();
    // A box wider than the available space stays at the left edge; 80 units wide in 200 with align
    // 0.5, it moves right by 60.
    at.x += round_to_32nd(std::max(0.f, (available - size.x) * align));
    place_cursor(at);
    ImRect bb(at, { at.x + size.x, at.y + size.y });
    ImGui::ItemSize(size);
    ImGui::ItemAdd(bb, 0);

    ImDrawList* painter = ImGui::GetWindowDrawList();
    float rounding = std::min(look.rounding, std::min(size.x, size.y) * 0.5f);
    painter->AddRectFilled(bb.Min, bb.Max, look.fill, rounding);
    // The toolkit strokes half a pixel inside the corners it is given.
    if (look.border_width > 0) painter->AddRect(bb.Min, bb.Max, look.border, rounding, 0, look.border_width);
    paint_text(
        painter, font, { at.x + look.margin.x, at.y + look.margin.y }, ImGui::GetColorU32(text.colour), text.text);
    Response r { 0, bb.Min, bb.Max };
    // Reads the item that ItemAdd registered last, so no other item may come in between.
    r.hovered = ImGui::IsItemHovered();
    announce(ui, AccessRole::Label, text.text, r);
    return r;
}

}  // namespace halvex::ui
