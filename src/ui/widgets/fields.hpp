#pragma once
// The single-line text field, the on/off switch, the check box and the
// collapsing header. The edited text and flag belong to the caller.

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

// A check box in the theme's widget looks, the theme's interactive height;
// `id` keeps its identity when the label's text changes. True when a click
// flipped the flag.
bool check_box(GuiContext& ui, bool& flag, std::string_view label, std::string_view id);

// A header as wide as the content that opens and closes the section below
// it; the toolkit remembers the state under its identifier, closed at first.
// True while open.
bool collapsing_header(GuiContext& ui, std::string_view label);

}  // namespace halvex::ui
