#pragma once
// The product's logo images (our own single-colour artwork, embedded) and the
// names the image loader knows them by.

#include "ui/shell/gui_context.hpp"

#include <string_view>

namespace halvex::ui {

// Variants: 0 square brackets, 1 parentheses, 2 angle brackets; any other
// value is taken modulo 3.
std::string_view logo_icon_uri(unsigned variant);  // 400 x 400
std::string_view logo_wordmark_uri(unsigned variant);  // 2950 x 400

// Installs the PNG and SVG loaders and makes the embedded logos available
// under their "bytes://" names.
void install_image_loaders(GuiContext& context);

// The wordmark of the sign-in page, `width` wide at the artwork's ratio.
void wordmark_logo(GuiContext& context, int variant, float width);

// The window icon: the embedded 512 x 512 RGBA PNG, decoded.
RgbaImage window_icon();

}  // namespace halvex::ui
