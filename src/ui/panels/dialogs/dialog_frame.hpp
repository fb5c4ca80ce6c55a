#pragma once
// The frame every dialog of the window shares: centred over a darkened
// backdrop, one fill, border, radius, margin and shadow, and one close rule.

#include "ui/shell/gui_context.hpp"

#include <functional>
#include <string_view>

namespace halvex::ui {

// Draws the dialog under its own fixed identifier with `body` inside, the
// body `body_width` wide. True when the user asked to close it in this frame
// (a click on the backdrop, or Escape while it is the topmost dialog); what a
// close means is the caller's.
bool dialog_frame(GuiContext& ui, std::string_view id, float body_width, const std::function<void()>& body);

}  // namespace halvex::ui
