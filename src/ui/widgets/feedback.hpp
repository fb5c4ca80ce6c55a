#pragma once
// Display-only widgets: the progress bar of a running operation, the
// placeholder shown where a list has nothing to show, the spinner of work
// without a measure, and the floating notice with its "Close" button.

#include "ui/widgets/response.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace halvex::ui {

// A determinate bar and its percentage with a fraction, an endless sliding
// segment without one (which asks for the next frame at once).
void feedback_bar(GuiContext& ui, std::optional<float> fraction);
void empty_placeholder(GuiContext& ui, std::string_view title, std::string_view message);

// The parts of the bar, as plain values.
float feedback_bar_width(float available_width);
// The filled part as fractions of the bar: from 0 to the clamped fraction,
// or the sliding segment at `time` seconds.
std::pair<float, float> feedback_segment(std::optional<float> fraction, double time);
// "50%": the clamped fraction as a whole percentage, ties to even.
std::string percent_text(float fraction);

struct Segment {
    ImVec2 from, to;
};
// The closed path through the corners cut into dashes, the first dash
// starting at the first corner.
std::vector<Segment> dashed_path(const std::vector<ImVec2>& corners, float dash, float gap);

// A turning arc `size` square at the layout's next place; it asks for the
// next frame while shown. `align` places it in the available width.
void spinner(GuiContext& ui, float size, ImU32 colour, float align = 0);

// An index into the notice's border colours: 5 success, 7 error.
using NoticeTone = std::uint8_t;
inline constexpr NoticeTone notice_success = 5;
inline constexpr NoticeTone notice_error = 7;
// The border colour of a tone; tones past the table take the first colour.
ImU32 notice_border_colour(NoticeTone tone);

inline constexpr float notice_width = 360;  // of the contents
inline constexpr float notice_top = 56;  // below the window's top edge

// The latest message over the window, 56 below its top edge and centred,
// for one frame; not drawn in a frame whose dialog reaches into that place.
// True when "Close" was clicked in this frame.
bool show_notice(GuiContext& ui, NoticeTone tone, std::string_view text);
// The contents of the notice: the text, wrapped to leave room for "Close",
// and the button after it. True when "Close" was clicked.
bool notice_contents(GuiContext& ui, std::string_view text);

}  // namespace halvex::ui
