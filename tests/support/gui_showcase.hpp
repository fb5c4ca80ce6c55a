#pragma once
// A small frame made of the window's real pieces (felt background, a heading
// in each font, the logos), for the screenshot test and the benchmark until
// the application's own screens exist.

#include "ui/shell/gui_context.hpp"

namespace halvex::test {

// Installs fonts, theme, felt and image loaders, as the application does.
void prepare_showcase(ui::GuiContext& context);
void draw_showcase(ui::GuiContext& context);

}  // namespace halvex::test
