#pragma once
// The one colour set of the interface and the colour table of the push
// button's four styles.

#include "ui/shell/containers.hpp"

#include <array>
#include <cstdint>

namespace halvex::ui {

struct Palette {
    ImU32 background;  // also text on light fills, inner focus ring
    ImU32 dialog_fill;
    ImU32 raised_fill;
    ImU32 hover_fill;
    ImU32 pressed_fill;
    ImU32 border;
    ImU32 text;  // also outer focus ring
    ImU32 muted_text;
    ImU32 hint_text;  // also disabled text
    ImU32 primary_fill;
    ImU32 success;
    ImU32 warning;
    ImU32 error;
};

inline constexpr Palette palette {
    .background = rgb(0x090C0E),
    .dialog_fill = rgb(0x0F1417),
    .raised_fill = rgb(0x161C20),
    .hover_fill = rgb(0x20282D),
    .pressed_fill = rgb(0x2C363C),
    .border = rgb(0x39444A),
    .text = rgb(0xF2F4EE),
    .muted_text = rgb(0xB8C3C7),
    .hint_text = rgb(0x8D9AA0),
    .primary_fill = rgb(0xD3D4CA),
    .success = rgb(0x22C55E),
    .warning = rgb(0xF59E0B),
    .error = rgb(0xEF4444),
};

// The quiet outline of disabled buttons, tiles and strip separators.
inline constexpr ImU32 faint_border = rgb(0x232B30);
inline constexpr ImU32 transparent = rgb(0x000000, 0);

enum class ButtonStyle : std::uint8_t {
    Primary = 0,
    Secondary = 1,
    Quiet = 2,
    Danger = 3,
};

// Rows: fill at rest, hovered, pressed, border, text; columns: the style.
enum ButtonColourRow : std::uint8_t { rest_fill, hover_fill, pressed_fill, border_colour, text_colour };
inline constexpr std::array<std::array<ImU32, 4>, 5> button_colours { {
    { rgb(0xD3D4CA), rgb(0x161C20), transparent, rgb(0x401F21) },
    { rgb(0xF2F4EE), rgb(0x20282D), rgb(0x161C20), rgb(0x642628) },
    { rgb(0xABACA4), rgb(0x2C363C), rgb(0x20282D), rgb(0x7F2C2E) },
    { rgb(0xD3D4CA), rgb(0x39444A), transparent, rgb(0xEF4444) },
    { rgb(0x090C0E), rgb(0xF2F4EE), rgb(0xF2F4EE), rgb(0xF2F4EE) },
} };

inline constexpr ImU32 button_colour(ButtonColourRow row, ButtonStyle style)
{
    return button_colours[row][static_cast<std::uint8_t>(style)];
}

}  // namespace halvex::ui
