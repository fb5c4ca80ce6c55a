/*
 * Checks how a window laid out in logical units becomes a pixel frame and a pixel minimum on one
 * monitor. A table pins exact results for chosen scales and work areas, then a sweep over scales,
 * sizes and origins checks the general rules behind those numbers. Both use place_window with the
 * same two sizes; the table also asks minimum_window_size, which must arrive at the same minimum
 * on its own.
 */
#include "platform/window_placement.hpp"

#include <cmath>
#include <gtest/gtest.h>

namespace halvex::platform {
namespace {

// The scale multiplies both sizes before anything is cut: at 1.25 the layout becomes 1600 x 1000
// pixels and the least size 1200 x 750.
constexpr LogicalSize layout { 1280, 800 }, least { 960, 600 };

TEST(WindowPlacement, FitsTheWorkAreaOfItsMonitor)
{
    struct Case {
        const char* what;
        float scale;
        // Zero width and height mean that the area is unknown: nothing is cut and the frame starts
        // at 0, 0.
        PixelRect work;
        PixelRect frame;
        PixelSize minimum;
    };
    // Each axis is cut to the work area on its own, then half of what is left over is added to the
    // origin. With the task bar on the left at 1.25, x is 60 + (1860 - 1600) / 2 = 190 and y is
    // (1080 - 1000) / 2 = 40. A cut axis has nothing left over, so it starts at the origin.
    const Case cases[] = {
        { "100 % on a large screen: as laid out, centred", 1, { 0, 0, 1920, 1040 }, { 320, 120, 1280, 800 },
            { 960, 600 } },
        { "100 % on a screen of exactly the layout", 1, { 0, 0, 1280, 800 }, { 0, 0, 1280, 800 }, { 960, 600 } },
        { "100 % on a small laptop: the height is cut", 1, { 0, 0, 1366, 728 }, { 43, 0, 1280, 728 }, { 960, 600 } },
        { "125 % on 1280 x 800: the whole screen, the minimum still fits", 1.25f, { 0, 0, 1280, 800 },
            { 0, 0, 1280, 800 }, { 1200, 750 } },
        { "125 % on a large screen fits as laid out", 1.25f, { 0, 0, 1920, 1040 }, { 160, 20, 1600, 1000 },
            { 1200, 750 } },
        { "150 % on 1920 x 1080 with a task bar below", 1.5f, { 0, 0, 1920, 1040 }, { 0, 0, 1920, 1040 },
            { 1440, 900 } },
        { "150 % on 1366 x 768: the minimum is cut to the work area", 1.5f, { 0, 0, 1366, 728 }, { 0, 0, 1366, 728 },
            { 1366, 728 } },
        { "200 % on 1280 x 800: both cut", 2, { 0, 0, 1280, 800 }, { 0, 0, 1280, 800 }, { 1280, 800 } },
        { "200 % on a 4K screen", 2, { 0, 0, 3840, 2100 }, { 640, 250, 2560, 1600 }, { 1920, 1200 } },
        { "a task bar on top pushes the window down", 1, { 0, 40, 1920, 1040 }, { 320, 160, 1280, 800 }, { 960, 600 } },
        { "a task bar on the left pushes it right", 1.25f, { 60, 0, 1860, 1080 }, { 190, 40, 1600, 1000 },
            { 1200, 750 } },
        { "a second monitor right of the first", 1, { 2560, 0, 1366, 728 }, { 2603, 0, 1280, 728 }, { 960, 600 } },
        { "a second monitor above and left of the first", 1.5f, { -1920, -1080, 1920, 1050 },
            { -1920, -1080, 1920, 1050 }, { 1440, 900 } },
        { "a scale that is no positive number counts as 1", 0, { 0, 0, 1920, 1040 }, { 320, 120, 1280, 800 },
            { 960, 600 } },
        { "NaN", std::nanf(""), { 0, 0, 1920, 1040 }, { 320, 120, 1280, 800 }, { 960, 600 } },
        { "no known work area: as laid out at the scale", 1.5f, { 0, 0, 0, 0 }, { 0, 0, 1920, 1200 }, { 1440, 900 } },
    };
    for (const auto& c : cases) {
        WindowPlacement p = place_window(layout, least, c.scale, c.work);
        EXPECT_EQ(p.frame, c.frame) << c.what;
        EXPECT_EQ(p.minimum, c.minimum) << c.what;
        EXPECT_EQ(minimum_window_size(least, c.scale, c.work), c.minimum) << c.what;
    }
}

// Whatever the screen: the window is inside its work area, never smaller than
// the minimum, the minimum never larger than the work area, and neither is cut
// where the scaled layout fits.
TEST(WindowPlacement, TheWindowIsAlwaysWhollyOnTheWorkArea)
{
    const float scales[] = { 1, 1.25f, 1.5f, 1.75f, 2, 3 };
    const PixelSize screens[] = { { 800, 600 }, { 1024, 600 }, { 1280, 800 }, { 1366, 728 }, { 1440, 900 },
        { 1920, 1040 }, { 2560, 1400 }, { 3840, 2100 } };
    // Offsets and negative origins catch a placement that centres on the size alone and forgets
    // where the monitor lies.
    const int origins[][2] = { { 0, 0 }, { 0, 48 }, { 72, 0 }, { -1920, -300 }, { 3840, 1 } };
    for (float scale : scales)
        for (PixelSize s : screens)
            for (const auto& o : origins) {
                PixelRect work { o[0], o[1], s.width, s.height };
                WindowPlacement p = place_window(layout, least, scale, work);
                const PixelRect& f = p.frame;
                SCOPED_TRACE(testing::Message() << "scale " << scale << ", work area " << work.width << "x"
                                                << work.height << " at " << work.x << "," << work.y);
                EXPECT_GE(f.x, work.x);
                EXPECT_GE(f.y, work.y);
                EXPECT_LE(f.x + f.width, work.x + work.width);
                EXPECT_LE(f.y + f.height, work.y + work.height);
                // The margins may differ by one pixel because an odd remainder cannot be halved:
                // 87 would split into 43 and 44.
                EXPECT_LE(std::abs((f.x - work.x) - (work.x + work.width - f.x - f.width)), 1) << "centred";
                EXPECT_LE(std::abs((f.y - work.y) - (work.y + work.height - f.y - f.height)), 1) << "centred";
                EXPECT_GE(f.width, p.minimum.width);
                EXPECT_GE(f.height, p.minimum.height);
                EXPECT_LE(p.minimum.width, work.width);
                EXPECT_LE(p.minimum.height, work.height);
                int min_w = static_cast<int>(std::lround(least.width * scale));
                int min_h = static_cast<int>(std::lround(least.height * scale));
                // Width and height are checked apart because one may be cut while the other is
                // kept: at 1.75 the minimum is 1680 x 1050, so on 1920 x 1040 the width stays and
                // the height does not.
                if (min_w <= work.width) {
                    EXPECT_EQ(p.minimum.width, min_w);
                }
                if (min_h <= work.height) {
                    EXPECT_EQ(p.minimum.height, min_h);
                }
                int w = static_cast<int>(std::lround(layout.width * scale));
                int h = static_cast<int>(std::lround(layout.height * scale));
                // A cut axis has no exact value here; the bounds above hold it between the minimum
                // and the work area.
                if (w <= work.width) {
                    EXPECT_EQ(f.width, w);
                }
                if (h <= work.height) {
                    EXPECT_EQ(f.height, h);
                }
            }
}

}  // namespace
}  // namespace halvex::platform
