#pragma once
// Display-only widgets of the release list: the progress bar of a running
// operation and the placeholder shown where a list has nothing to show.

#include "ui/widgets/response.hpp"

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

}  // namespace halvex::ui
