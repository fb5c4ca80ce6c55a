/*
 * Turns logical sizes into physical pixels, cuts them to the work area and centres the result. The
 * minimum is worked out first, as the window's own size is then raised to it.
 */
#include "platform/window_placement.hpp"

#include <algorithm>
#include <cmath>

namespace halvex::platform {
namespace {

int scaled(int logical, float scale)
{
    // Written as a negated test so that NaN, which fails any comparison, also ends up as 1.
    if (!(scale > 0) || !std::isfinite(scale)) scale = 1;
    return static_cast<int>(std::lround(std::max(logical, 0) * static_cast<double>(scale)));
}

// A length cut to the work area's, where that is known.
int fitted(int length, int available)
{
    return available > 0 ? std::min(length, available) : length;
}

}  // namespace

PixelSize minimum_window_size(LogicalSize minimum, float scale, PixelRect work_area)
{
    return { fitted(scaled(minimum.width, scale), work_area.width),
        fitted(scaled(minimum.height, scale), work_area.height) };
}

WindowPlacement place_window(LogicalSize size, LogicalSize minimum, float scale, PixelRect work_area)
{
    PixelSize least = minimum_window_size(minimum, scale, work_area);
    int width = std::max(fitted(scaled(size.width, scale), work_area.width), least.width);
    int height = std::max(fitted(scaled(size.height, scale), work_area.height), least.height);
    // A 1000 by 700 layout at scale 1.5 on a 1920 by 1040 area becomes 1500 by 1040, at x offset
    // 210 and y offset 0. With no known area the offset is 0, not negative.
    int x = work_area.x + std::max(work_area.width - width, 0) / 2;
    int y = work_area.y + std::max(work_area.height - height, 0) / 2;
    return { { x, y, width, height }, least };
}

}  // namespace halvex::platform
