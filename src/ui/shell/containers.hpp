#pragma once
// The containers panels are drawn into: the top panel and the central panel
// that share the screen, modal dialogs over a backdrop, and floating areas.
// Each begin_* has its end_* (also when begin_* returned false for a modal
// that is not shown, nothing is to be ended).

#include "ui/shell/gui_context.hpp"

#include <imgui.h>
#include <optional>
#include <string_view>

namespace halvex::ui {

// The band along the window's edges that resizes it (none while maximised):
// the window frame draws it, and nothing else may take presses there.
inline constexpr float resize_edge = 8;

// Colours in the toolkit's packed form from sRGB hex (0xRRGGBB) and alpha.
constexpr ImU32 rgb(std::uint32_t hex, std::uint8_t alpha = 255)
{
    return IM_COL32(hex >> 16 & 0xff, hex >> 8 & 0xff, hex & 0xff, alpha);
}

// A soft shadow under a rounded rectangle: faint rounded rectangles growing
// outwards by up to half the blur.
void paint_shadow(ImDrawList* painter, ImVec2 min, ImVec2 max, ImVec2 offset, float blur, ImU32 colour, float rounding);

struct PanelFrame {
    std::optional<ImU32> fill;  // none: the panel paints nothing
    float margin = 0;  // inner margin on every side
    // Behind an open dialog: neither Tab nor Ctrl+Tab nor any key reaches it.
    bool behind_dialog = false;
};

// The window's screen behind any dialog: the panels begun inside it are its
// parts, which keyboard navigation crosses as one (Tab goes from the title
// bar into the main screen and round again). Behind a dialog, no key reaches it.
void begin_screen(bool behind_dialog);
void end_screen();

// A panel across the top of what is left of the screen, exactly this high.
void begin_top_panel(GuiContext& context, std::string_view id, float height, const PanelFrame& frame);
// A panel over everything the top panels left.
void begin_central_panel(GuiContext& context, const PanelFrame& frame);
void end_panel();

struct DialogFrame {
    ImU32 backdrop = rgb(0x000000, 100);
    ImU32 fill = rgb(0x0F1417);
    ImU32 border = rgb(0x39444A);
    float border_width = 1;
    float rounding = 12;
    float margin = 24;
    ImVec2 shadow_offset { 0, 8 };
    float shadow_blur = 24;
    ImU32 shadow = rgb(0x000000, 89);
};

// Room kept between a dialog and the top and bottom of the main area.
inline constexpr float dialog_margin = 24;

// A dialog over the main area below the panels at the top, its content
// `width` wide, above a backdrop that takes every pointer event outside it.
// Placed centred when it opens, it keeps its top-left corner while it stays
// open (a change of the window's size places it anew): it grows downward,
// and content taller than the room scrolls inside it. `close_requested`
// becomes true on a click on the backdrop, or Escape (no modifier, no popup
// menu open) while this dialog is the topmost window with focus; that press
// is then consumed.
void begin_modal(
    GuiContext& context, std::string_view id, float width, const DialogFrame& frame, bool& close_requested);
void end_modal();

// A window without decoration above everything else, placed so that `pivot`
// (0..1 of its own size) sits at `position`.
void begin_floating_area(GuiContext& context, std::string_view id, ImVec2 position, ImVec2 pivot);
void end_floating_area();

}  // namespace halvex::ui
