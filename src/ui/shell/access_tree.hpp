#pragma once
// The frame's accessibility list as the plain tree the window serves: each
// node keeps a key that stays the same across frames, rectangles go from
// points to the window's physical pixels.

#include "platform/accessibility.hpp"
#include "ui/shell/gui_context.hpp"

#include <span>
#include <string>

namespace halvex::ui {

// Widgets with an identifier are keyed by it (the first one of an
// identifier only); the others by their role, label and how many of the same
// came before them in the frame.
platform::AccessibleTree build_access_tree(std::span<const AccessNode> nodes, float pixels_per_point, std::string name);

}  // namespace halvex::ui
