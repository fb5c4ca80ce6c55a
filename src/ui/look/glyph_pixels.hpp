#pragma once
// Baked glyphs on the display's pixel grid, and the replacement mark.
//
// The toolkit lays text out in points and keeps a glyph's offsets and advance
// as fractions of them; at a density of 1.25 or 1.5 even whole points fall
// between pixels, and a glyph drawn between pixels is smeared over two by the
// texture's filtering. After each build the offsets and advances are moved
// to whole pixels of the density the font was baked at, so that text started
// on a pixel keeps every glyph on one.
//
// No embedded font holds U+FFFD. Every baked font gets a drawn box instead,
// the same at every size and in every family, and draws it for each
// character that none of its fonts holds (where the toolkit would draw "?").

#include <imgui.h>

namespace halvex::ui {

// The box is kept under DEL, a code point no text shows: under U+FFFD each
// font's lookup tables would grow to cover the whole plane below it.
inline constexpr ImWchar replacement_mark_code = 0x7F;

// Before the build: the mark's texels for a font of `pixel_size` (its size
// in points times the density).
int reserve_replacement_mark(ImFontAtlas& atlas, float pixel_size);

// After the build, for each baked font: its glyphs moved to whole pixels at
// `density`, then its replacement mark drawn into the texels `mark_rect`
// reserved and made its fallback glyph.
void put_glyphs_on_pixels(ImFont& font, float density);
void add_replacement_mark(ImFontAtlas& atlas, ImFont& font, int mark_rect, float density);

// A width in points of `density`, moved to whole pixels.
float whole_pixels(float points, float density);

}  // namespace halvex::ui
