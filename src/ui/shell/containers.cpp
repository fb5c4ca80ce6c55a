#include "ui/shell/containers.hpp"

#include <imgui_internal.h>
#include <string>

namespace halvex::ui {
namespace {

constexpr ImGuiWindowFlags panel_flags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove
    | ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoBringToFrontOnFocus | ImGuiWindowFlags_NoBackground
    | ImGuiWindowFlags_NoScrollWithMouse;

constexpr const char* screen_name = "##screen";

bool inside_screen()
{
    const ImGuiWindow* current = ImGui::GetCurrentContext()->CurrentWindow;
    return current && std::string_view(current->Name) == screen_name;
}

// Inside the screen a panel is a part of it that the keyboard crosses into,
// so Tab walks the title bar and the main screen as one; alone, a window.
void begin_panel(std::string_view id, ImVec2 min, ImVec2 max, const PanelFrame& frame)
{
    ImVec2 size { std::max(max.x - min.x, 1.f), std::max(max.y - min.y, 1.f) };
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, { frame.margin, frame.margin });
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.f);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0.f);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowMinSize, { 1.f, 1.f });
    ImGuiWindowFlags flags = panel_flags | (frame.behind_dialog ? ImGuiWindowFlags_NoNav : 0);
    if (inside_screen()) {
        ImGui::SetCursorScreenPos(min);
        ImGui::BeginChild(std::string(id).c_str(), size, ImGuiChildFlags_AlwaysUseWindowPadding,
            flags | ImGuiWindowFlags_NavFlattened);
    } else {
        ImGui::SetNextWindowPos(min);
        ImGui::SetNextWindowSize(size);
        ImGui::Begin(std::string(id).c_str(), nullptr, flags);
    }
    ImGui::PopStyleVar(4);
    if (frame.fill) ImGui::GetWindowDrawList()->AddRectFilled(min, max, *frame.fill);
}

// Escape closes the topmost dialog, with no modifier held and no popup menu
// open (the toolkit closes a popup on the same press before we get here, so
// the popups of the last frame count too). The press is consumed.
bool escape_closes(GuiContext& context, const std::string& name, ImGuiWindow* window)
{
    const ImGuiContext& g = *context.imgui();
    bool popup_now = g.OpenPopupStack.Size > 0;
    bool& popup_before = context.memory().get_or_insert(fixed_id(name + "##popup-open"), false);
    bool popup = popup_now || popup_before;
    popup_before = popup_now;
    if (popup || g.IO.KeyMods != ImGuiMod_None) return false;
    if (!ImGui::IsWindowFocused(ImGuiFocusedFlags_RootAndChildWindows)) return false;
    if (!ImGui::IsKeyPressed(ImGuiKey_Escape, false)) return false;
    ImGui::SetKeyOwner(ImGuiKey_Escape, window->ID, ImGuiInputFlags_LockThisFrame);
    return true;
}

// Where a dialog sits while it stays open. It is placed when it opens,
// centred over the main area, and then keeps its top-left corner: content
// that grows (a log line, an error under a field) pushes only what lies
// below it down, never the buttons under the pointer. Its first frames lay
// it out from what it showed last time, so it counts as placed once its
// height holds for a frame (or after a few frames at most).
struct DialogPlacement {
    ImRect area;  // the main area it was placed in
    std::optional<ImVec2> top_left;
    float height = -1;  // while being placed: its height in the frame before
    int frames = 0;
};

constexpr int placing_frames = 4;

// The part of the screen a dialog may take: what the panels above (the title
// bar) left, with the main screen's own margin above and below.
ImRect dialog_room(const GuiContext& context)
{
    ImVec2 min = context.free_min(), max = context.free_max();
    float top = std::min(min.y + dialog_margin, max.y), bottom = std::max(max.y - dialog_margin, top + 1);
    return { { min.x, top }, { max.x, bottom } };
}

bool same_area(const ImRect& a, const ImRect& b)
{
    return a.Min.x == b.Min.x && a.Min.y == b.Min.y && a.Max.x == b.Max.x && a.Max.y == b.Max.y;
}

// Positions the dialog window that begins next; returns its placement. A
// dialog that just opened, or whose room changed with the window's size, is
// placed anew.
DialogPlacement& place_dialog(GuiContext& context, const std::string& name, bool appearing, float outer_width)
{
    auto& placement = context.memory().get_or_insert(fixed_id(name + "##placement"), DialogPlacement {});
    ImRect room = dialog_room(context);
    if (appearing || !same_area(placement.area, room)) placement = { room };
    float max_height = room.GetHeight();
    if (placement.top_left) {
        ImGui::SetNextWindowPos(*placement.top_left);
        max_height = room.Max.y - placement.top_left->y;
    } else {
        ImGui::SetNextWindowPos(room.GetCenter(), ImGuiCond_Always, { 0.5f, 0.5f });
    }
    // Content taller than the room scrolls inside the dialog.
    ImGui::SetNextWindowSizeConstraints({ outer_width, 0 }, { outer_width, std::max(max_height, 1.f) });
    return placement;
}

// After the dialog window began: fixes its place once its height holds.
void settle_placement(GuiContext& context, DialogPlacement& placement, const ImGuiWindow& window)
{
    if (placement.top_left) return;
    if (window.Size.y == placement.height || ++placement.frames >= placing_frames) {
        placement.top_left = window.Pos;
        return;
    }
    placement.height = window.Size.y;
    context.request_repaint();  // placed in the frames that follow, input or not
}

}  // namespace

void paint_shadow(ImDrawList* painter, ImVec2 min, ImVec2 max, ImVec2 offset, float blur, ImU32 colour, float rounding)
{
    constexpr int layers = 8;
    float alpha = static_cast<float>(colour >> IM_COL32_A_SHIFT & 0xff) / layers;
    ImU32 layer = (colour & ~IM_COL32_A_MASK) | static_cast<ImU32>(alpha + 0.5f) << IM_COL32_A_SHIFT;
    for (int i = 0; i < layers; ++i) {
        float grow = blur * 0.5f * static_cast<float>(i + 1) / layers;
        ImVec2 a { min.x + offset.x - grow, min.y + offset.y - grow };
        ImVec2 b { max.x + offset.x + grow, max.y + offset.y + grow };
        painter->AddRectFilled(a, b, layer, rounding + grow);
    }
}

void begin_top_panel(GuiContext& context, std::string_view id, float height, const PanelFrame& frame)
{
    ImVec2 min = context.free_min(), max { context.free_max().x, std::min(min.y + height, context.free_max().y) };
    context.take_top(height);
    begin_panel(id, min, max, frame);
}

void begin_central_panel(GuiContext& context, const PanelFrame& frame)
{
    begin_panel("##central", context.free_min(), context.free_max(), frame);
}

void end_panel()
{
    if (ImGui::GetCurrentWindow()->Flags & ImGuiWindowFlags_ChildWindow)
        ImGui::EndChild();
    else
        ImGui::End();
}

void begin_screen(bool behind_dialog)
{
    ImGui::SetNextWindowPos({ 0, 0 });
    ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, { 0, 0 });
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.f);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0.f);
    ImGui::Begin(screen_name, nullptr, panel_flags | (behind_dialog ? ImGuiWindowFlags_NoNav : 0));
    ImGui::PopStyleVar(3);
}

void end_screen()
{
    ImGui::End();
}

void begin_modal(GuiContext& context, std::string_view id, float width, const DialogFrame& frame, bool& close_requested)
{
    close_requested = false;
    ImGuiIO& io = ImGui::GetIO();
    std::string name(id);
    context.announce_modal_begins();

    ImGui::SetNextWindowPos({ 0, 0 });
    ImGui::SetNextWindowSize(io.DisplaySize);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, { 0, 0 });
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.f);
    ImGui::Begin((name + "##backdrop").c_str(), nullptr, panel_flags | ImGuiWindowFlags_NoNav);
    ImGui::PopStyleVar(2);
    ImGui::BringWindowToDisplayFront(ImGui::GetCurrentWindow());
    ImGui::GetWindowDrawList()->AddRectFilled({ 0, 0 }, io.DisplaySize, frame.backdrop);
    // A close is a whole click, press and release, on the backdrop. The
    // resize edges of a window that is not maximised stay the window's: a
    // press there starts a resize and never closes the dialog.
    float edge = context.window().maximized.value_or(false) ? 0.f : resize_edge;
    ImGui::SetCursorScreenPos({ edge, edge });
    ImVec2 size { std::max(io.DisplaySize.x - 2 * edge, 1.f), std::max(io.DisplaySize.y - 2 * edge, 1.f) };
    if (ImGui::InvisibleButton("##backdrop", size)) close_requested = true;
    bool backdrop_held = ImGui::IsItemActive();
    ImGuiWindow* backdrop = ImGui::GetCurrentWindow();
    ImGui::End();

    // A click on the backdrop must not leave the keyboard behind the dialog
    // (a dialog that stays open keeps Escape and its focus ring); while the
    // press lasts, taking the focus back would drop it before its release.
    ImGuiWindow* existing = ImGui::FindWindowByName(name.c_str());
    bool appearing = !existing || !existing->WasActive;
    bool focus_lost = appearing || context.imgui()->NavWindow == backdrop;
    if (focus_lost && !backdrop_held) ImGui::SetNextWindowFocus();
    DialogPlacement& placement = place_dialog(context, name, appearing, width + 2 * frame.margin);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, { frame.margin, frame.margin });
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.f);
    // No title bar and no resize grip; a scroll bar only while the content
    // is taller than the room.
    ImGui::Begin(name.c_str(), nullptr,
        ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoCollapse
            | ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoMove
            | ImGuiWindowFlags_NoBackground);
    ImGui::PopStyleVar(2);
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    ImGui::BringWindowToDisplayFront(window);
    settle_placement(context, placement, *window);
    // A window measured before it is shown may still take any of the room.
    context.set_dialog_area(window->Hidden ? placement.area : window->Rect());
    // The frame goes on the backdrop's layer, right under the dialog: the
    // dialog's scroll bar, drawn as the window begins, stays above its fill.
    if (!window->Hidden) {
        ImDrawList* painter = backdrop->DrawList;
        ImVec2 min = window->Pos, max { window->Pos.x + window->Size.x, window->Pos.y + window->Size.y };
        painter->PushClipRect({ 0, 0 }, io.DisplaySize);
        paint_shadow(painter, min, max, frame.shadow_offset, frame.shadow_blur, frame.shadow, frame.rounding);
        painter->AddRectFilled(min, max, frame.fill, frame.rounding);
        // The toolkit centres the stroke half a pixel inside the rectangle
        // itself: a 1 px border then covers exactly the outermost pixels.
        if (frame.border_width > 0) painter->AddRect(min, max, frame.border, frame.rounding, 0, frame.border_width);
        painter->PopClipRect();
    }
    if (escape_closes(context, name, window)) close_requested = true;
}

void end_modal()
{
    ImGui::End();
}

void begin_floating_area(GuiContext&, std::string_view id, ImVec2 position, ImVec2 pivot)
{
    ImGui::SetNextWindowPos(position, ImGuiCond_Always, pivot);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, { 0, 0 });
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.f);
    ImGui::Begin(std::string(id).c_str(), nullptr,
        ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoSavedSettings
            | ImGuiWindowFlags_NoFocusOnAppearing | ImGuiWindowFlags_NoNav | ImGuiWindowFlags_NoBackground
            | ImGuiWindowFlags_NoMove);
    ImGui::PopStyleVar(2);
    ImGui::BringWindowToDisplayFront(ImGui::GetCurrentWindow());
}

void end_floating_area()
{
    ImGui::End();
}

}  // namespace halvex::ui
