#pragma once
// The single-line text field, the on/off switch, the check box and the
// collapsing header. The edited text and flag belong to the caller.

#include "ui/widgets/response.hpp"

#include <cstddef>
#include <string>
#include <string_view>

namespace halvex::ui {

// The most a one-line field holds, in bytes of UTF-8: typing stops there and
// a paste is cut to fit. A folder path as long as Windows takes fits, in
// Latin letters; no user name, password or code comes near it.
inline constexpr std::size_t text_field_limit = 32 * 1024;

// As wide as the available width; `changed` tells an edit in this frame.
// Announced under its hint, never its text (it may be a password). Text that
// comes from outside, a paste or a value set by assistive technology, keeps
// to one line: line breaks at its ends go, a run of them inside becomes one
// space, a tab a space, other control characters go; it is cut to what the
// field can still hold at a whole character. A paste that leaves nothing
// changes nothing.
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
