#pragma once
// The single-line text field and the on/off switch. The edited text and flag
// belong to the caller.

#include "ui/widgets/response.hpp"

#include <string>
#include <string_view>

namespace halvex::ui {

// As wide as the available width; `changed` tells an edit in this frame.
// Announced under its hint, never its text (it may be a password).
Response text_field(
    GuiContext& ui, std::string& buffer, std::string_view hint, bool password, float min_height, float font_size);

// True exactly in the frame in which a click flipped the flag.
bool toggle_switch(GuiContext& ui, bool& flag, std::string_view label);

}  // namespace halvex::ui
