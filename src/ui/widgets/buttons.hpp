#pragma once
// The application's push button in its four styles, the hand-painted buttons
// of release rows, the entries of the row actions menu, and the one
// keyboard-focus look of the application.

#include "ui/widgets/palette.hpp"
#include "ui/widgets/response.hpp"

#include <cstdint>
#include <imgui_internal.h>
#include <string_view>

namespace halvex::ui {

// Adds one button at the next place of the layout; it grows to fit its text.
Response styled_button(GuiContext& ui, ButtonStyle style, std::string_view text, bool enabled, float min_width,
    float min_height, float font_size);

// The colours of a style's button, which a button on a raised surface may
// change where they would vanish into it.
struct ButtonColours {
    ImU32 rest, hover, pressed, border, text;
};
ButtonColours button_colours_of(ButtonStyle style);
Response styled_button(GuiContext& ui, const ButtonColours& colours, std::string_view text, bool enabled,
    float min_width, float min_height, float font_size);

// Two rings inside the widget's rectangle while it has keyboard focus.
void paint_focus_outline(GuiContext& ui, const Response& response);

// In the frame its window appears, the keyboard focus starts on this
// widget, shown, in place of the window's first widget.
void start_focus_here(GuiContext& ui, const Response& response);

// One entry of a popup menu: the full available width, 32 high.
Response menu_item(GuiContext& ui, std::string_view text, bool danger);

// The style of a row button: 0 light, 1 dark (its fill at rest given), 2 quiet.
enum class RowButtonStyle : std::uint8_t { Light = 0, Dark = 1, Quiet = 2 };

// What a row button shows. Two texts side by side: named, so the visible
// one and the announced one cannot trade places.
struct RowButton {
    std::string_view text;
    std::string_view accessible_label;
    RowButtonStyle style = RowButtonStyle::Dark;
    bool enabled = true;
    ImU32 dark_rest_fill = 0;  // the dark style's fill at rest
    CornerRadius corners;
    float font_size = 14;
};

// A button painted over the given rectangle, announced under the accessible
// label rather than its visible text.
Response row_action_button(GuiContext& ui, ImRect rect, const RowButton& button);

}  // namespace halvex::ui
