/*
 * Runs the caller's content inside a margin, measures it and paints a fitting fill and border. The
 * height is known only afterwards, so the content goes into the upper of two draw list channels
 * and the frame into the lower before they are merged. The block then enters the layout as one
 * item.
 */
#include "ui/widgets/frame.hpp"

#include <imgui_internal.h>

namespace halvex::ui {

Response framed(const FrameLook& look, const std::function<void()>& content)
{
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    ImDrawListSplitter splitter;
    splitter.Split(window->DrawList, 2);
    splitter.SetCurrentChannel(window->DrawList, 1);

    ImVec2 at = window->DC.CursorPos;
    float available = ImGui::GetContentRegionAvail().x;
    float m = look.margin;
    ImVec2 content_max;
    {
        AreaScope inner({ at.x + m, at.y + m }, { at.x + available - m, window->ContentRegionRect.Max.y });
        ImGui::BeginGroup();
        content();
        ImGui::EndGroup();
        content_max = ImGui::GetItemRectMax();
    }
    // With 300 available the frame is 300 wide; wider content pushes its right edge out.
    ImRect bb(at, { std::max(content_max.x, at.x + available - m) + m, content_max.y + m });

    splitter.SetCurrentChannel(window->DrawList, 0);
    window->DrawList->AddRectFilled(bb.Min, bb.Max, look.fill, look.rounding);
    if (look.border_width > 0)
        window->DrawList->AddRect(bb.Min, bb.Max, look.border, look.rounding, 0, look.border_width);
    splitter.Merge(window->DrawList);

    ImGui::ItemSize(bb.GetSize());
    ImGui::ItemAdd(bb, 0);
    return { 0, bb.Min, bb.Max };
}

}  // namespace halvex::ui
