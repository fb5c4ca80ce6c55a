#pragma once
// The faint "felt" pattern behind every screen: soft fibres drawn by a small
// seeded generator into a 256 x 256 texture that repeats across the window.

#include "ui/look/felt_pattern.hpp"
#include "ui/shell/gui_context.hpp"

#include <array>
#include <cstdint>
#include <imgui.h>
#include <vector>

namespace halvex::ui {

// Uploads the texture under the name "felt" and keeps its handle in the
// context's memory, where paint_felt_background finds it.
TextureHandle create_felt_texture(GuiContext& context);
// Paints the texture over the rectangle, anchored to the window's origin.
void paint_felt_background(GuiContext& context, ImDrawList* painter, ImVec2 min, ImVec2 max);

}  // namespace halvex::ui
