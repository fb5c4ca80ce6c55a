/*
 * Draws the parts of a window frame that the program paints for itself: the title bar with its
 * buttons, the outline with its resize edges, and the card shown when a launch is blocked. The
 * title bar's controls, apart from the styled settings button, go through one path: claim a
 * rectangle, learn hover, hold and click for it, paint, then announce it and draw its focus ring.
 * Results leave as viewport commands sent through the context or as actions pushed onto the
 * caller's inputs. Everything is rebuilt each frame, so what must outlast a frame, such as whether
 * a drag was already sent, sits in the context's memory.
 */
#include "ui/window_frame.hpp"

#include "ui/look/logos.hpp"
#include "ui/look/theme.hpp"
#include "ui/shell/containers.hpp"
#include "ui/shell/images.hpp"
#include "ui/widgets/buttons.hpp"

#include <cmath>
#include <functional>
#include <imgui_internal.h>
#include <numbers>

namespace halvex::ui {

using platform::WindowEdge;

namespace {

constexpr ImU32 light = rgb(0xF2F4EE);
constexpr ImU32 muted = rgb(0xB8C3C7);
constexpr ImU32 outline = rgb(0x39444A);
constexpr ImU32 danger = rgb(0xEF4444);
constexpr float button_width = 52;

ImVec2 operator+(ImVec2 a, ImVec2 b)
{
    return { a.x + b.x, a.y + b.y };
}

ImVec2 operator-(ImVec2 a, ImVec2 b)
{
    return { a.x - b.x, a.y - b.y };
}

// What one rectangle reported in this frame. The three flags stay false when the toolkit clips the
// item away, so callers can read them without asking whether it was visible.
struct Interaction {
    ImGuiID id = 0;
    ImRect rect;
    bool hovered = false, held = false, clicked = false;
};

// An interactive rectangle that does not move the layout.
Interaction interact(ImGuiID id, ImRect rect, ImGuiButtonFlags flags = 0)
{
    Interaction out { id, rect };
    // ItemAdd makes this the toolkit's last item, which the tooltip calls after interact rely on.
    // It returns false for a clipped item, and then no input is tested.
    if (!ImGui::ItemAdd(rect, id)) return out;
    out.clicked = ImGui::ButtonBehavior(rect, id, &out.hovered, &out.held, flags);
    return out;
}

// The application's one keyboard-focus look.
void focus_rings(GuiContext& context, const Interaction& item)
{
    Response r { item.id, item.rect.Min, item.rect.Max };
    // The caller fills this in by hand because the item did not come from a widget that returns a
    // Response; the members not set here keep their defaults.
    r.focused = has_keyboard_focus(context, item.id);
    paint_focus_outline(context, r);
}

// Takes the focus state from the same test as focus_rings, so the accessibility tree and the
// visible ring agree.
void announce_button(GuiContext& context, const Interaction& item, std::string_view label)
{
    context.announce({ item.id, AccessRole::Button, std::string(label), item.rect.Min, item.rect.Max, true,
        has_keyboard_focus(context, item.id) });
}

// The drag flag lives in the context's memory, so the bar keeps no state.
void bar_drag(GuiContext& context, const Interaction& bar, bool maximized)
{
    ImGuiIO& io = ImGui::GetIO();
    ImGuiID flag = fixed_id("title-bar-drag-sent");
    // The double click is tested first because the button is also held in that frame; a small
    // movement during the second press then toggles the window instead of starting a drag.
    if (bar.hovered && ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left)) {
        context.send_viewport_command(command::Maximized { !maximized });
    } else if (bar.held && (io.MouseDelta.x != 0 || io.MouseDelta.y != 0)) {
        // A reference into the stored value, so setting it below lasts into the following frames.
        // StartDrag therefore goes out once per press, at the first movement, however long the
        // button stays down.
        bool& sent = context.memory().get_or_insert(flag, false);
        if (!sent) context.send_viewport_command(command::StartDrag {});
        sent = true;
    }
    // Releasing the button forgets the flag, which lets the next press start a drag again.
    if (!bar.held) context.memory().remove(flag);
}

// A line through these points: the toolkit itself moves lines by half a pixel
// onto pixel centres, which the points here already are.
void stroke_line(ImDrawList* painter, ImVec2 from, ImVec2 to, ImU32 colour, float width)
{
    painter->AddLine(from - ImVec2(0.5f, 0.5f), to - ImVec2(0.5f, 0.5f), colour, width);
}

// The outline of a rectangle stroked on its edges: the toolkit itself moves
// a rectangle's outline half a pixel inwards.
void stroke_rect(ImDrawList* painter, ImVec2 min, ImVec2 max, ImU32 colour, float rounding, float width)
{
    painter->AddRect(min - ImVec2(0.5f, 0.5f), max + ImVec2(0.5f, 0.5f), colour, rounding, 0, width);
}

// Draws the symbol around the centre `c`, with offsets in points. Restore is a 9 by 9 square
// shifted down and left, plus two lines for the top and right edges of a second square behind it.
void paint_glyph(ImDrawList* painter, WindowButton kind, ImVec2 c, ImU32 colour)
{
    constexpr float w = 1.5f;
    switch (kind) {
    case WindowButton::Minimise:
        stroke_line(painter, { c.x - 6, c.y + 3 }, { c.x + 6, c.y + 3 }, colour, w);
        break;
    case WindowButton::Maximise:
        stroke_rect(painter, { c.x - 5.5f, c.y - 5.5f }, { c.x + 5.5f, c.y + 5.5f }, colour, 1, w);
        break;
    case WindowButton::Restore:
        stroke_rect(painter, { c.x - 5.5f, c.y - 3.5f }, { c.x + 3.5f, c.y + 5.5f }, colour, 1, w);
        stroke_line(painter, { c.x - 2, c.y - 5 }, { c.x + 5.5f, c.y - 5 }, colour, w);
        stroke_line(painter, { c.x + 5.5f, c.y - 5 }, { c.x + 5.5f, c.y + 3 }, colour, w);
        break;
    case WindowButton::Close:
        stroke_line(painter, { c.x - 5.5f, c.y - 5.5f }, { c.x + 5.5f, c.y + 5.5f }, colour, w);
        stroke_line(painter, { c.x + 5.5f, c.y - 5.5f }, { c.x - 5.5f, c.y + 5.5f }, colour, w);
        break;
    }
}

// One 52 wide button, from input to command. The tooltip must follow interact with no other item
// added in between, since it attaches to the last item.
void window_button(GuiContext& context, WindowButton kind, ImRect rect, bool maximized)
{
    // The kind's number is part of the identifier, so the buttons shown together differ from each
    // other, and Maximise and Restore are separate items although they take the same place.
    std::string id = "window-button-" + std::to_string(static_cast<int>(kind));
    Interaction item = interact(ImGui::GetID(id.c_str()), rect);
    ImDrawList* painter = ImGui::GetWindowDrawList();
    bool close = kind == WindowButton::Close;
    if (item.hovered) painter->AddRectFilled(rect.Min, rect.Max, close ? danger : rgb(0x20282D));
    // Half of the 47 high rectangle, the height title_bar passes in.
    ImVec2 centre { (rect.Min.x + rect.Max.x) / 2, rect.Min.y + 23.5f };
    paint_glyph(painter, kind, centre, close && item.hovered ? light : muted);
    ImGui::SetItemTooltip("%s", window_button_hover_text(kind).data());
    announce_button(context, item, window_button_hover_text(kind));
    focus_rings(context, item);
    if (!item.clicked) return;
    // Maximise and Restore share the last branch: title_bar picks the kind from the same
    // `maximized` value, so inverting it sends true for Maximise and false for Restore.
    if (close)
        context.send_viewport_command(command::Close {});
    else if (kind == WindowButton::Minimise)
        context.send_viewport_command(command::Minimized { true });
    else
        context.send_viewport_command(command::Maximized { !maximized });
}

// Moves a coordinate in points to the nearest whole pixel. At 1.5 pixels per point, 10.3 becomes
// 15.45 pixels, rounds to 15 and comes back as 10.
float snap(float value, float pixels_per_point)
{
    return std::round(value * pixels_per_point) / pixels_per_point;
}

void website_icon(GuiContext& context, const TitleBarInputs& inputs, ImVec2 centre)
{
    float ppp = context.window().pixels_per_point;
    // Only the top left corner is snapped, and the 32 by 32 size is added to it, so rounding never
    // changes the icon's size in points.
    ImVec2 min { snap(centre.x - 16, ppp), snap(centre.y - 16, ppp) };
    ImRect image(min, min + ImVec2(32, 32));
    // The area that takes the pointer reaches 8 points past the icon on each side, 48 by 48 in
    // all.
    Interaction item
        = interact(ImGui::GetID("website-icon"), ImRect(image.Min - ImVec2(8, 8), image.Max + ImVec2(8, 8)));
    // The remainder keeps the index within 0 to 2 whatever value the input holds, and the cast to
    // unsigned rules out a negative remainder.
    auto variant = static_cast<unsigned>(inputs.logo_variant) % 3;
    paint_image(context, ImGui::GetWindowDrawList(), logo_icon_uri(variant), image.Min, image.Max,
        item.hovered ? light : muted);
    if (item.hovered) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
    ImGui::SetItemTooltip("Halvex Software website");
    announce_button(context, item, "Halvex Software website");
    focus_rings(context, item);
    if (item.clicked) inputs.actions.push_back(actions::OpenWebsite {});
}

void spinner(GuiContext& context, float size)
{
    ImVec2 at = ImGui::GetCursorScreenPos();
    ImGui::Dummy({ size, size });
    // Leaves room for the 2 wide stroke: at size 16 the radius is 6.5 and the stroke's outer edge
    // lies at 7.5, inside the 8 available.
    float r = size / 2 - 1.5f;
    ImVec2 c { at.x + size / 2, at.y + size / 2 };
    // The angle comes from the clock at 6 radians a second, a little over one second a turn, so
    // the speed does not depend on the frame rate.
    auto start = static_cast<float>(ImGui::GetTime() * 6.0);
    ImDrawList* painter = ImGui::GetWindowDrawList();
    painter->PathArcTo(c, r, start, start + std::numbers::pi_v<float> * 1.5f, 24);
    painter->PathStroke(light, 0, 2);
    context.request_repaint();  // it turns while shown
}

// How framed_block paints its frame. Without a `fill` only the border is drawn, and what lies
// behind the block shows through.
struct FrameLook {
    std::optional<ImU32> fill;
    ImU32 border = 0;
    float border_width = 1;
    float rounding = 8;
    float margin = 0;
    bool border_outside = false;  // around the block rather than on its edge
};

// A block as wide as the available width, its frame painted behind what
// `content` adds inside the margins (the available width ends there too).
void framed_block(const FrameLook& look, const std::function<void()>& content)
{
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    ImDrawList* painter = window->DrawList;
    float width = ImGui::GetContentRegionAvail().x;
    // A splitter of its own for each call lets blocks nest, as launch_blocked_frame does; the draw
    // list's built-in channels cannot be split twice. The content goes to channel 1 and the fill
    // later to channel 0, because the height is known only once the content has been laid out.
    ImDrawListSplitter layers;
    layers.Split(painter, 2);
    layers.SetCurrentChannel(painter, 1);
    ImVec2 start = ImGui::GetCursorScreenPos();
    ImGui::SetCursorScreenPos(start + ImVec2(look.margin, look.margin));
    // Narrows the right side for the content; the cursor above has already moved the left side in.
    // Both edges must be restored by the same amount after the group, or everything laid out later
    // in the window would stay narrower.
    window->ContentRegionRect.Max.x -= look.margin;
    window->WorkRect.Max.x -= look.margin;
    ImGui::BeginGroup();
    content();
    ImGui::EndGroup();
    window->ContentRegionRect.Max.x += look.margin;
    window->WorkRect.Max.x += look.margin;
    // The group is the last item here, so its bottom edge gives the content's height. The width is
    // the one measured before the margins were applied.
    ImRect rect(start, { start.x + width, ImGui::GetItemRectMax().y + look.margin });
    layers.SetCurrentChannel(painter, 0);
    if (look.fill) painter->AddRectFilled(rect.Min, rect.Max, *look.fill, look.rounding);
    // The toolkit adds half a pixel inwards to every rectangle's outline.
    float inset = (look.border_outside ? -look.border_width / 2 : look.border_width / 2) - 0.5f;
    float rounding = look.border_outside ? look.rounding - 2 * inset : look.rounding;
    layers.Merge(painter);
    // Drawn after the merge, so the border lies over the content. With a width of 2 outside the
    // block, `inset` is -1.5; the toolkit's half pixel brings the line's centre to 1 outside, and
    // the stroke covers 0 to 2 beyond the edge. With a width of 1 inside, `inset` is 0.
    painter->AddRect(
        rect.Min + ImVec2(inset, inset), rect.Max - ImVec2(inset, inset), look.border, rounding, 0, look.border_width);
    // Returns to the start and adds the whole frame as one item, so the layout continues below the
    // bottom margin and not directly below the content.
    ImGui::SetCursorScreenPos(start);
    ImGui::Dummy(rect.GetSize());
}

void wrapped_label(std::string_view text, float width, ImU32 colour)
{
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    // The toolkit counts the wrap position from the window's left edge: with the window at 100,
    // the cursor at 140 and a width of 300, it is 340.
    ImGui::PushTextWrapPos(window->DC.CursorPos.x - window->Pos.x + width);
    ImGui::PushStyleColor(ImGuiCol_Text, colour);
    // Takes the text as it is, so a percent sign in an error message is not read as a format, and
    // the explicit end means no terminating zero is needed.
    ImGui::TextUnformatted(text.data(), text.data() + text.size());
    ImGui::PopStyleColor();
    ImGui::PopTextWrapPos();
}

}  // namespace

std::string_view window_button_hover_text(WindowButton button)
{
    switch (button) {
    case WindowButton::Minimise:
        return "Minimise window";
    case WindowButton::Maximise:
        return "Maximise window";
    case WindowButton::Restore:
        return "Restore window";
    case WindowButton::Close:
        return "Close window";
    }
    return {};
}

void title_bar_panel(GuiContext& context, const TitleBarInputs& inputs)
{
    title_bar(context, inputs);
}

void title_bar(GuiContext& context, const TitleBarInputs& inputs)
{
    ImVec2 origin = ImGui::GetCursorScreenPos();
    float x0 = origin.x, y0 = origin.y, x1 = x0 + ImGui::GetContentRegionAvail().x;
    ImDrawList* painter = ImGui::GetWindowDrawList();
    stroke_line(painter, { x0, y0 + 47.5f }, { x1, y0 + 47.5f }, rgb(0x232B30), 1);
    // A state the window has not reported counts as not maximised.
    bool maximized = context.window().maximized.value_or(false);

    // Under everything added later: those take the pointer where they lie.
    // Tab passes over the bar itself: it has nothing to show a ring on.
    ImGui::SetNextItemAllowOverlap();
    ImGui::PushItemFlag(ImGuiItemFlags_NoTabStop, true);
    Interaction bar
        = interact(ImGui::GetID("title-bar"), ImRect(x0, y0, x1, y0 + title_bar_height), ImGuiButtonFlags_AllowOverlap);
    ImGui::PopItemFlag();
    bar_drag(context, bar, maximized);

    if (inputs.show_settings) {
        ImGui::SetCursorScreenPos({ x0 + 16, y0 + 8 });
        ImGui::BeginGroup();
        settings_button(context, inputs);
        ImGui::EndGroup();
    }
    website_icon(context, inputs, { (x0 + x1) / 2, y0 + 24 });
    WindowButton middle = maximized ? WindowButton::Restore : WindowButton::Maximise;
    // Listed from the right edge inwards. With x1 at 1000, the loop adds Minimise at 844 to 896,
    // then the middle button at 896 to 948, then Close at 948 to 1000. Their height of 47 leaves
    // the separator line below them uncovered.
    WindowButton order[] = { WindowButton::Close, middle, WindowButton::Minimise };
    for (int i = 2; i >= 0; --i) {  // added left to right, the order Tab takes
        float right = x1 - button_width * static_cast<float>(i);
        window_button(context, order[i], ImRect(right - button_width, y0, right, y0 + 47), maximized);
    }
    // The controls were placed at absolute positions, so the cursor goes back to the start and one
    // item claims the bar's full area for the layout.
    ImGui::SetCursorScreenPos(origin);
    ImGui::Dummy({ x1 - x0, title_bar_height });
}

void settings_button(GuiContext& context, const TitleBarInputs& inputs)
{
    if (styled_button(context, ButtonStyle::Quiet, "Settings", true, 0, 32, 14).clicked)
        inputs.actions.push_back(actions::OpenSettings {});
    if (!inputs.show_spinner) return;
    ImGui::SameLine();
    ImGui::SetCursorPosY(ImGui::GetCursorPosY() + 8);  // centred on the 32 high row
    spinner(context, 16);
}

// Names the edge or corner within `resize_edge` of the pointer. It measures only the distance to
// each side, so a pointer beyond a side also matches; the caller checks first that it is inside.
// Left wins over right and top over bottom when the rectangle is so small that both would match.
// Near the left and bottom sides together the result is SouthWest.
std::optional<WindowEdge> resize_edge_at(ImVec2 pointer, ImVec2 min, ImVec2 max)
{
    bool left = pointer.x - min.x < resize_edge, right = !left && max.x - pointer.x < resize_edge;
    bool top = pointer.y - min.y < resize_edge, bottom = !top && max.y - pointer.y < resize_edge;
    if (left) return top ? WindowEdge::NorthWest : bottom ? WindowEdge::SouthWest : WindowEdge::West;
    if (right) return top ? WindowEdge::NorthEast : bottom ? WindowEdge::SouthEast : WindowEdge::East;
    if (top) return WindowEdge::North;
    if (bottom) return WindowEdge::South;
    return std::nullopt;
}

ImGuiMouseCursor resize_cursor(WindowEdge direction)
{
    switch (direction) {
    case WindowEdge::NorthWest:
    case WindowEdge::SouthEast:
        return ImGuiMouseCursor_ResizeNWSE;
    case WindowEdge::NorthEast:
    case WindowEdge::SouthWest:
        return ImGuiMouseCursor_ResizeNESW;
    case WindowEdge::West:
    case WindowEdge::East:
        return ImGuiMouseCursor_ResizeEW;
    case WindowEdge::North:
    case WindowEdge::South:
        return ImGuiMouseCursor_ResizeNS;
    }
    return ImGuiMouseCursor_Arrow;
}

void resize_borders(GuiContext& context)
{
    ImGuiIO& io = ImGui::GetIO();
    ImVec2 min { 0, 0 }, max = io.DisplaySize;
    // The toolkit puts a 1 px rectangle on the pixels just inside its corners.
    ImGui::GetForegroundDrawList()->AddRect(min, max, outline, 0, 0, 1);
    // The outline above is painted in either state, but a maximised window offers no resizing.
    if (context.window().maximized.value_or(false)) return;
    ImVec2 p = io.MousePos;
    // Without a pointer the toolkit reports an invalid position. The right and bottom limits are
    // exclusive, as the last pixel lies just before them.
    if (!ImGui::IsMousePosValid(&p) || p.x < min.x || p.y < min.y || p.x >= max.x || p.y >= max.y) return;
    auto direction = resize_edge_at(p, min, max);
    if (!direction) return;
    ImGui::SetMouseCursor(resize_cursor(*direction));
    // True only in the frame of the press, so a held button sends one resize command.
    if (ImGui::IsMouseClicked(ImGuiMouseButton_Left))
        context.send_viewport_command(command::BeginResize { *direction });
}

void launch_blocked_frame(GuiContext& context, const std::string& error_text)
{
    // The card inside fills this frame to its edges: its red border goes
    // around the card, where it shows.
    FrameLook look { std::nullopt, danger, 2, 8, 0, true };
    framed_block(look, [&] { launch_blocked_panel(context, error_text); });
}

// The filled card with its margin and thin outline, without the red border that
// launch_blocked_frame adds around it.
void launch_blocked_panel(GuiContext& context, const std::string& error_text)
{
    FrameLook look { rgb(0x0F1417), outline, 1, 8, 16 };
    framed_block(look, [&] { launch_blocked_card(context, error_text); });
}

void launch_blocked_card(GuiContext& context, const std::string& error_text)
{
    float width = ImGui::GetContentRegionAvail().x;
    // Takes the full width even when the texts are short; it has no height of its own.
    ImGui::Dummy({ width, 0 });
    {
        FontScope heading(context.font(family_heading, 24));
        ImGui::PushStyleColor(ImGuiCol_Text, light);
        ImGui::TextUnformatted("Launch blocked");
        ImGui::PopStyleColor();
    }
    wrapped_label(error_text, width, muted);
    wrapped_label(
        "Unverified files are never installed, so there is nothing to retry until this is fixed.", width, muted);
}

}  // namespace halvex::ui
