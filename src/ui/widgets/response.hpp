#pragma once
// What a widget reports about itself in this frame, the keyboard focus test,
// the announcement to the accessibility tree, and small layout helpers the
// widgets share.

#include "ui/shell/gui_context.hpp"

#include <imgui.h>
#include <optional>
#include <string>
#include <string_view>

namespace halvex::ui {

struct Response {
    ImGuiID id = 0;
    ImVec2 min, max;
    bool enabled = true;
    bool hovered = false;  // the pointer is over it
    bool held = false;  // the primary button is held down on it
    bool clicked = false;  // a click, or activation from the keyboard
    bool focused = false;  // keyboard focus in a window that has input focus
    bool changed = false;  // an edited value changed in this frame
};

// A radius and the corners it rounds (the toolkit's corner flags).
struct CornerRadius {
    float radius = 0;
    ImDrawFlags corners = ImDrawFlags_RoundCornersAll;
};

// Keyboard focus: the toolkit's navigation sits on the item and shows (the
// pointer hides it), and the window has input focus.
bool has_keyboard_focus(GuiContext& ui, ImGuiID id);

void announce(GuiContext& ui, AccessRole role, std::string label, const Response& response,
    std::optional<bool> checked = std::nullopt);

// Offsets that place whole blocks: to the nearest 1/32 point.
float round_to_32nd(float value);

// Moves the layout cursor; the layout's extent grows to take it in.
void place_cursor(ImVec2 at);
// Moves the layout cursor down without the spacing that follows an item.
void add_space(float amount);
// The layout takes at least this width from the cursor's line start.
void claim_width(float width);

// A child area on a rectangle of the current window: items start at its top
// left, new lines start at its left edge, the available width and height end
// at its right and bottom. The parent's layout continues where it was.
class AreaScope {
public:
    explicit AreaScope(ImVec2 min, ImVec2 max);
    ~AreaScope();
    AreaScope(const AreaScope&) = delete;
    AreaScope& operator=(const AreaScope&) = delete;

private:
    ImVec2 cursor_, line_size_, prev_line_size_, content_max_, work_max_;
    float indent_ = 0, line_offset_ = 0, prev_line_offset_ = 0;
    bool same_line_ = false;
};

// The font, or the toolkit's current one where none was baked.
ImFont* font_or_current(FontChoice choice);
ImVec2 text_size(FontChoice font, std::string_view text);

}  // namespace halvex::ui
