#pragma once
// Text the widgets lay out and paint themselves: styled text for labels and
// headings, the width of the widest word, and wrapped text cut to a number
// of lines with an ellipsis.

#include "ui/widgets/response.hpp"

#include <climits>
#include <string>
#include <string_view>
#include <vector>

namespace halvex::ui {

// Text with its family, size in points and colour, resolved when shown.
struct RichText {
    std::string text;
    std::string family;
    float size = 14;
    ImU32 colour = 0;
};

// A text style of the theme ("Body", "h3", ...) in another family.
RichText styled_text(GuiContext& ui, std::string text, std::string_view style, ImU32 colour);
RichText styled_text(GuiContext& ui, std::string text, std::string_view style, std::string_view family, ImU32 colour);
// The heading of dialogs and screens.
RichText heading_text(GuiContext& ui, std::string text);

// Adds the text as a label at the next place of the layout, announced as a
// label. `align` places it in the available width (0 left, 0.5 centred);
// with `wrap` it breaks into lines as wide as the available width, and a
// text that needs more than `max_lines` is cut there with an ellipsis.
Response label(GuiContext& ui, const RichText& text, float align = 0, bool wrap = false, int max_lines = INT_MAX);

// Messages that come from the website show this many lines at most; the
// activity log keeps them whole.
inline constexpr int website_message_lines = 4;

// Words are separated by Unicode white space.
float widest_word_width(GuiContext& ui, std::string_view text, FontChoice font);

// Paints one line of text (a line feed starts another) with its top left at
// `at`, the way the toolkit's own text painting does, but on whole pixels of
// the frame's density: the start is moved to the nearest pixel and every
// glyph's pen position after it, so that no glyph is drawn between pixels.
void paint_text(ImDrawList* painter, FontChoice font, ImVec2 at, ImU32 colour, std::string_view text);

struct Galley {
    std::vector<std::string> lines;
    FontChoice font;
    ImU32 colour = 0;
    float line_height = 0;
    ImVec2 size;
};

// At least one line; text that needs more than `max_lines` is cut and its
// last line ends with an ellipsis. Colour #F2F4EE.
Galley text_galley(GuiContext& ui, std::string_view text, FontChoice font, float wrap_width, int max_lines);
void paint_galley(ImDrawList* painter, ImVec2 at, const Galley& galley);

}  // namespace halvex::ui
