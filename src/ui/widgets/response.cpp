/*
 * Gives the widgets their shared focus test, announcements, cursor moves and text measuring. The
 * cursor helpers and AreaScope change the layout state of the current window directly. AreaScope
 * swaps that state for a smaller area until it is destroyed, so the same window must be current at
 * both ends and nested scopes must end in reverse order.
 */
#include "ui/widgets/response.hpp"

#include <algorithm>
#include <cmath>
#include <imgui_internal.h>

namespace halvex::ui {

bool has_keyboard_focus(GuiContext& ui, ImGuiID id)
{
    const ImGuiContext& g = *ui.imgui();
    // Id 0 marks items without interaction and is also NavId's value when nothing is focused, so
    // it must not match.
    if (id == 0 || g.NavId != id || g.NavDisableHighlight || !ui.window().focused) return false;
    // Comparing navigation roots lets a widget in a child region count as part of its parent
    // window.
    return g.NavWindow && g.CurrentWindow && g.NavWindow->RootWindowForNav == g.CurrentWindow->RootWindowForNav;
}

void announce(GuiContext& ui, AccessRole role, std::string label, const Response& r, std::optional<bool> checked)
{
    ui.announce(AccessNode { r.id, role, std::move(label), r.min, r.max, r.enabled, r.focused, checked });
}

float round_to_32nd(float value)
{
    // Thirty-seconds are exact in binary: 10.3 becomes 330 / 32 = 10.3125.
    return std::round(value * 32) / 32;
}

void place_cursor(ImVec2 at)
{
    ImGuiWindow* w = ImGui::GetCurrentWindow();
    w->DC.CursorPos = at;
    // The window's content extent grows to the new position and never shrinks, so moving back
    // keeps what was already covered.
    w->DC.CursorMaxPos = ImMax(w->DC.CursorMaxPos, at);
}

void add_space(float amount)
{
    ImVec2 at = ImGui::GetCursorScreenPos();
    place_cursor({ at.x, at.y + amount });
}

void claim_width(float width)
{
    ImGuiWindow* w = ImGui::GetCurrentWindow();
    w->DC.CursorMaxPos.x = std::max(w->DC.CursorMaxPos.x, w->DC.CursorPos.x + width);
}

AreaScope::AreaScope(ImVec2 min, ImVec2 max)
{
    ImGuiWindow* w = ImGui::GetCurrentWindow();
    cursor_ = w->DC.CursorPos;
    line_size_ = w->DC.CurrLineSize;
    prev_line_size_ = w->DC.PrevLineSize;
    line_offset_ = w->DC.CurrLineTextBaseOffset;
    prev_line_offset_ = w->DC.PrevLineTextBaseOffset;
    same_line_ = w->DC.IsSameLine;
    indent_ = w->DC.Indent.x;
    content_max_ = w->ContentRegionRect.Max;
    work_max_ = w->WorkRect.Max;

    w->DC.CursorPos = min;
    w->DC.CurrLineSize = w->DC.PrevLineSize = { 0, 0 };
    w->DC.CurrLineTextBaseOffset = w->DC.PrevLineTextBaseOffset = 0;
    w->DC.IsSameLine = false;
    // The toolkit starts each new line at window position plus indent plus column offset; this
    // makes lines begin at `min.x`.
    w->DC.Indent.x = min.x - w->Pos.x - w->DC.ColumnsOffset.x;
    w->ContentRegionRect.Max = max;
    w->WorkRect.Max = max;
}

AreaScope::~AreaScope()
{
    ImGuiWindow* w = ImGui::GetCurrentWindow();
    // CursorMaxPos is left as it is, so what was added inside still counts towards the window's
    // content size.
    w->DC.CursorPos = cursor_;
    w->DC.CurrLineSize = line_size_;
    w->DC.PrevLineSize = prev_line_size_;
    w->DC.CurrLineTextBaseOffset = line_offset_;
    w->DC.PrevLineTextBaseOffset = prev_line_offset_;
    w->DC.IsSameLine = same_line_;
    w->DC.Indent.x = indent_;
    w->ContentRegionRect.Max = content_max_;
    w->WorkRect.Max = work_max_;
}

ImFont* font_or_current(FontChoice choice)
{
    return choice.font ? choice.font : ImGui::GetFont();
}

ImVec2 text_size(FontChoice font, std::string_view text)
{
    // A wrap width of 0 means no wrapping, so only line breaks in the text add height.
    return font_or_current(font)->CalcTextSizeA(font.size, FLT_MAX, 0, text.data(), text.data() + text.size());
}

}  // namespace halvex::ui
