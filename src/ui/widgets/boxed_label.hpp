#pragma once
// A label in a box that hugs it: the device code of the sign-in page and the
// channel badges of the versions window.

#include "ui/widgets/text.hpp"

namespace halvex::ui {

struct BoxLook {
    ImU32 fill = 0;
    ImU32 border = 0;
    float border_width = 1;
    float rounding = 4;
    ImVec2 margin;  // left and right, top and bottom
};

// Adds the box at the next place of the layout; `align` places it in the
// available width (0 left, 0.5 centred). Announced as a label.
Response boxed_label(GuiContext& ui, const RichText& text, const BoxLook& look, float align = 0);

}  // namespace halvex::ui
