#pragma once
// Where the main window first opens and how small it may become, from its
// layout's size in logical pixels, the scale of its monitor and that
// monitor's work area (the screen less its task bars) in physical pixels.
// Both native windows read the work area and the scale and apply the answer.

namespace halvex::platform {

struct LogicalSize {
    int width = 0, height = 0;
};

struct PixelSize {
    int width = 0, height = 0;
    bool operator==(const PixelSize&) const = default;
};

struct PixelRect {
    int x = 0, y = 0, width = 0, height = 0;
    bool operator==(const PixelRect&) const = default;
};

struct WindowPlacement {
    PixelRect frame;  // the window's first rectangle
    PixelSize minimum;  // the smallest the user may make it
};

// The layout's minimum at this scale, cut to the work area where it would
// not fit there: on such a small screen the layout gets less room than it
// asks for and clips, rather than the window reaching past the screen.
// A work area without width or height (none known) cuts nothing; a scale
// that is not a positive number counts as 1.
PixelSize minimum_window_size(LogicalSize minimum, float scale, PixelRect work_area);

// The layout's size at this scale, cut to the work area (never below the
// minimum above), centred on the work area: the whole window, its title bar
// and window buttons with it, is on the screen.
WindowPlacement place_window(LogicalSize size, LogicalSize minimum, float scale, PixelRect work_area);

}  // namespace halvex::platform
