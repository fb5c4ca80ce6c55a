#pragma once
// Files built into the program (cmake/embed_files.cmake writes the bytes).

#include <cstdint>
#include <span>

namespace halvex::embedded {

std::span<const std::uint8_t> font_manrope();
std::span<const std::uint8_t> font_manrope_semibold();
std::span<const std::uint8_t> font_space_grotesk();
std::span<const std::uint8_t> font_plex_mono();

std::span<const std::uint8_t> logo_icon_square_brackets();
std::span<const std::uint8_t> logo_icon_parentheses();
std::span<const std::uint8_t> logo_icon_angle_brackets();
std::span<const std::uint8_t> logo_lockup_square_brackets();
std::span<const std::uint8_t> logo_lockup_parentheses();
std::span<const std::uint8_t> logo_lockup_angle_brackets();

std::span<const std::uint8_t> window_icon_png();
// The felt texture's RGBA pixels, drawn by tools/felt_bake at build time.
std::span<const std::uint8_t> felt_texture_rgba();

}  // namespace halvex::embedded
