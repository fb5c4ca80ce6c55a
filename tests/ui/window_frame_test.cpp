// The window's own frame in headless frames: what the title bar queues and
// sends for each button, a drag and a double click; the resize edges; the
// "Launch blocked" card.

#include "support/headless_gui.hpp"
#include "ui/look/fonts.hpp"
#include "ui/look/logos.hpp"
#include "ui/shell/containers.hpp"
#include "ui/window_frame.hpp"

#include <gtest/gtest.h>

namespace halvex::ui {
namespace {

using platform::WindowEdge;
using test::FrameOutput;
using test::HeadlessGui;

// Draws the title bar, an empty central panel and the resize borders in headless frames, then
// checks the commands, queued actions, accessibility nodes, cursor and painted triangles that come
// out. Bar is the frame function: it is handed over with std::ref, so the actions queued in a
// frame land in the object the test reads. The TitleBar fixture keeps one gui and one Bar for a
// whole test; its click() empties the actions, lets earlier clicks age, clicks and returns the
// commands that run() gathers. The remaining tests build their own gui, so no pointer or window
// state passes between them. Coordinates assume a window of 1280 by 800.
struct Bar {
    bool show_settings = true;
    bool show_spinner = false;
    std::vector<AppAction> actions;

    void operator()(GuiContext& c)
    {
        begin_top_panel(c, "##title-bar", title_bar_height, { std::nullopt, 0 });
        title_bar_panel(c, { 0, show_settings, show_spinner, actions });
        end_panel();
        begin_central_panel(c, { std::nullopt, 24 });
        end_panel();
        resize_borders(c);
    }
};

class TitleBar : public ::testing::Test {
protected:
    void SetUp() override
    {
        install_fonts_and_theme(gui.context());
        install_image_loaders(gui.context());
        gui.frames(2, std::ref(bar));
    }

    void maximized(bool on) { gui.set_window_info({ on, true, 1 }); }

    // Commands and actions of the frames after a click at `at`.
    std::vector<ViewportCommand> click(ImVec2 at)
    {
        // Cleared before the waiting frames, so an action queued while the pointer merely rests
        // there would be counted too. The commands of those frames are dropped.
        bar.actions.clear();
        gui.move_mouse(at);
        gui.frames(20, std::ref(bar));  // past the double-click time
        gui.click(at);
        // The click shows its effect in the frames drawn after it, so the result covers these four
        // frames only.
        return run(4);
    }

    std::vector<ViewportCommand> run(int frames)
    {
        std::vector<ViewportCommand> commands;
        // Commands are joined in frame order over all the frames, so a test that expects one
        // command also fails when a button repeats it in the next frame.
        for (auto& out : gui.frames(frames, std::ref(bar)))
            commands.insert(commands.end(), out.commands.begin(), out.commands.end());
        return commands;
    }

    HeadlessGui gui;
    Bar bar;
};

TEST_F(TitleBar, EachWindowButtonSendsItsCommand)
{
    struct Case {
        const char* name;
        bool maximized;
        float x;
        ViewportCommand expected;
    };
    // Each button is 52 px wide, counted from the right edge, and is hit at its centre: 26, then
    // 26 + 52 = 78, then 26 + 104 = 130. Maximise and restore share one point; only the window
    // state tells them apart.
    const Case cases[] = {
        { "close", false, 1280 - 26, command::Close {} },
        { "maximise", false, 1280 - 78, command::Maximized { true } },
        { "restore", true, 1280 - 78, command::Maximized { false } },
        { "minimise", false, 1280 - 130, command::Minimized { true } },
    };
    for (const auto& c : cases) {
        // Set before click(), whose waiting frames then already draw the bar in this state when
        // the press arrives.
        maximized(c.maximized);
        auto commands = click({ c.x, 24 });
        ASSERT_EQ(commands.size(), 1u) << c.name;
        EXPECT_EQ(commands[0], c.expected) << c.name;
        EXPECT_TRUE(bar.actions.empty()) << c.name;
    }
}

TEST_F(TitleBar, MiddleButtonNamesItselfByTheWindowState)
{
    // Finds the button by its exact horizontal extent, 1176 to 1228, because the label is what is
    // being tested. With no such node the empty string makes the comparison fail.
    auto label_at_middle = [&] {
        auto out = gui.frame(std::ref(bar));
        for (const auto& n : out.accessibility)
            if (n.min.x == 1280 - 104 && n.max.x == 1280 - 52) return n.label;
        return std::string();
    };
    maximized(false);
    EXPECT_EQ(label_at_middle(), "Maximise window");
    maximized(true);
    EXPECT_EQ(label_at_middle(), "Restore window");
}

TEST_F(TitleBar, IconAndSettingsQueueTheirActions)
{
    EXPECT_TRUE(click({ 640, 24 }).empty());
    ASSERT_EQ(bar.actions.size(), 1u);
    EXPECT_TRUE(std::holds_alternative<actions::OpenWebsite>(bar.actions[0]));

    // click() empties the actions first, so the size of 1 below counts this click alone and not
    // the website action before it.
    EXPECT_TRUE(click({ 40, 24 }).empty());
    ASSERT_EQ(bar.actions.size(), 1u);
    EXPECT_TRUE(std::holds_alternative<actions::OpenSettings>(bar.actions[0]));

    // Without the Settings button the same place is just the bar.
    bar.show_settings = false;
    EXPECT_TRUE(click({ 40, 24 }).empty());
    EXPECT_TRUE(bar.actions.empty());
    EXPECT_EQ(gui.frame(std::ref(bar)).node("Settings"), nullptr);
}

TEST_F(TitleBar, DoubleClickOnTheBarTogglesMaximisedButNotOnTheIcon)
{
    for (bool was_maximized : { false, true }) {
        maximized(was_maximized);
        // The first of the two clicks. Only four frames follow it, so the next gui.click still
        // falls within the double-click time, and run(4) then returns just what the second click
        // caused.
        click({ 400, 24 });
        gui.click({ 400, 24 });
        auto commands = run(4);
        ASSERT_EQ(commands.size(), 1u);
        EXPECT_EQ(commands[0], ViewportCommand(command::Maximized { !was_maximized }));
        gui.frames(30, std::ref(bar));  // past the double-click time
    }

    maximized(false);
    click({ 640, 24 });
    gui.click({ 640, 24 });
    EXPECT_TRUE(run(4).empty()) << "the icon lies above the bar";
    // Two clicks on the icon are two separate actions: click() cleared the list before the first,
    // and the bare gui.click adds the second.
    EXPECT_EQ(bar.actions.size(), 2u);
}

TEST_F(TitleBar, PressAndMoveStartsOneMovePerPress)
{
    // The second round shows that a release makes the bar ready to start another move.
    for (int press = 0; press < 2; ++press) {
        gui.move_mouse({ 400, 20 });
        gui.frames(2, std::ref(bar));
        gui.press({ 400, 20 });
        // The frames of the press itself are included, so a move started before the pointer has
        // travelled would add to the count.
        std::vector<ViewportCommand> commands = run(2);
        for (int step = 1; step <= 5; ++step) {
            gui.move_mouse({ 400.f + static_cast<float>(10 * step), 20 });
            // One frame for each 10 px step, from 410 to 450, gives the bar five chances to send
            // the command again while the button is held.
            auto more = run(1);
            commands.insert(commands.end(), more.begin(), more.end());
        }
        gui.release({ 450, 20 });
        run(20);  // past the double-click time
        ASSERT_EQ(commands.size(), 1u) << "press " << press;
        EXPECT_EQ(commands[0], ViewportCommand(command::StartDrag {}));
    }
    // Holding still sends nothing.
    gui.move_mouse({ 400, 20 });
    run(2);
    gui.press({ 400, 20 });
    EXPECT_TRUE(run(4).empty());
    gui.release({ 400, 20 });
    run(2);
}

// The corners of every painted triangle of this colour (any alpha, so the
// smoothing fringe counts) that lie in the rectangle.
struct Extent {
    // Starts inside out, so the first matching corner sets both ends. If nothing matches, the huge
    // values stay and the comparisons in the tests fail.
    ImVec2 min { 1e9f, 1e9f }, max { -1e9f, -1e9f };
};
Extent painted_extent(const FrameOutput& out, ImU32 colour, ImVec2 min, ImVec2 max)
{
    Extent e;
    for (const auto& t : out.triangles) {
        if ((t.colour & ~IM_COL32_A_MASK) != (colour & ~IM_COL32_A_MASK)) continue;
        for (ImVec2 p : { t.a, t.b, t.c }) {
            // Tested for each corner, not each triangle: a triangle that crosses the rectangle
            // adds only its corners inside. Points on the border count.
            if (p.x < min.x || p.y < min.y || p.x > max.x || p.y > max.y) continue;
            e.min = { std::min(e.min.x, p.x), std::min(e.min.y, p.y) };
            e.max = { std::max(e.max.x, p.x), std::max(e.max.y, p.y) };
        }
    }
    return e;
}

TEST_F(TitleBar, FocusedWidgetsShowTheApplicationsOneFocusLook)
{
    for (const char* name : { "Close window", "Minimise window", "Halvex Software website", "Settings" }) {
        SCOPED_TRACE(name);
        FrameOutput before = gui.frame(std::ref(bar));
        const AccessNode* node = before.node(name);
        ASSERT_NE(node, nullptr);
        AccessNode widget = *node;
        // The request is queued here and takes effect in the frames drawn next; the last of the
        // three is measured.
        gui.context().queue_access_requests({ { widget.id, platform::AccessRequestKind::Focus, "" } });
        FrameOutput out = gui.frames(3, std::ref(bar)).back();
        // The 2 px rings, 1 to 3 and 3 to 5 px inside the edge, as strips
        // whose outer texels are clear: 0 to 4 and 2 to 6 px.
        ImVec2 near_min { widget.min.x - 4, widget.min.y - 4 }, near_max { widget.max.x + 4, widget.max.y + 4 };
        // The search area reaches 4 px beyond the widget, so a ring painted outside its edge would
        // move the extent and fail. For a widget starting at x = 1228 the light ring must start at
        // 1228 and the dark one at 1230.
        Extent light = painted_extent(out, rgb(0xF2F4EE), near_min, near_max);
        Extent dark = painted_extent(out, rgb(0x090C0E), near_min, near_max);
        EXPECT_NEAR(light.min.x, widget.min.x, 0.01);
        EXPECT_NEAR(light.max.y, widget.max.y, 0.01);
        EXPECT_NEAR(dark.min.x, widget.min.x + 2, 0.01);
        EXPECT_NEAR(dark.max.y, widget.max.y - 2, 0.01);
        gui.click({ 400, 300 });  // the pointer takes the focus look away
        gui.frames(3, std::ref(bar));
    }
}

TEST_F(TitleBar, GlyphOutlinesLieOnTheirGivenEdges)
{
    // Strokes 1.5 px wide around cy = 23.5 of each 52 wide button; the
    // minimise line at cy + 3 tells how far a stroke reaches from its edge.
    auto glyph = [&](float right) {
        // Draws a fresh frame on every call, so the same button measured after maximized(true)
        // yields the other glyph.
        return painted_extent(gui.frame(std::ref(bar)), rgb(0xB8C3C7), { right - 52, 0 }, { right, 47 });
    };
    Extent minimise = glyph(1280 - 104);
    // Half the painted height of a horizontal line, fringe included. Measuring it keeps the
    // expectations below independent of how wide the fringe is.
    float reach = (minimise.max.y - minimise.min.y) / 2;
    ASSERT_NEAR((minimise.min.y + minimise.max.y) / 2, 23.5f + 3, 0.01);
    const float cx = 1280 - 78, cy = 23.5f;

    // With cx = 1202 and cy = 23.5 the edges lie at x 1196.5 and 1207.5 and at y 18 and 29, each
    // widened by the reach.
    Extent square = glyph(1280 - 52);  // maximise: the square cx ± 5.5, cy ± 5.5
    EXPECT_NEAR(square.min.x, cx - 5.5f - reach, 0.01);
    EXPECT_NEAR(square.max.x, cx + 5.5f + reach, 0.01);
    EXPECT_NEAR(square.min.y, cy - 5.5f - reach, 0.01);
    EXPECT_NEAR(square.max.y, cy + 5.5f + reach, 0.01);

    maximized(true);  // restore: the front square's left and bottom edges, the back lines
    Extent restore = glyph(1280 - 52);
    EXPECT_NEAR(restore.min.x, cx - 5.5f - reach, 0.01);
    EXPECT_NEAR(restore.max.y, cy + 5.5f + reach, 0.01);
    EXPECT_NEAR(restore.max.x, cx + 5.5f + reach, 0.01);
    // The top of the restore glyph is 5 above the centre, not 5.5, so it starts at 18.5 less the
    // reach, half a pixel lower than the maximise square.
    EXPECT_NEAR(restore.min.y, cy - 5 - reach, 0.01);
}

TEST_F(TitleBar, FocusedSettingsButtonShowsThePressedFill)
{
    FrameOutput before = gui.frame(std::ref(bar));
    ASSERT_NE(before.node("Settings"), nullptr);
    const AccessNode settings = *before.node("Settings");
    gui.context().queue_access_requests({ { settings.id, platform::AccessRequestKind::Focus, "" } });
    FrameOutput out = gui.frames(3, std::ref(bar)).back();
    EXPECT_TRUE(out.painted_inside(settings.min, settings.max, rgb(0x20282D)));
    // The other fill must be absent as well, so painting both colours in the button does not pass.
    EXPECT_FALSE(out.painted_inside(settings.min, settings.max, rgb(0x161C20)));
}

TEST(ResizeEdges, DirectionOfEachZone)
{
    struct Case {
        ImVec2 at;
        std::optional<WindowEdge> direction;
        ImGuiMouseCursor cursor;
    };
    // The zones are 8 px deep with the inner limit outside them: x = 7.9 resizes west while (8, 8)
    // does nothing, and on the far side 1273 resizes east while (1272, 792) does nothing.
    const Case cases[] = {
        { { 3, 3 }, WindowEdge::NorthWest, ImGuiMouseCursor_ResizeNWSE },
        { { 3, 796 }, WindowEdge::SouthWest, ImGuiMouseCursor_ResizeNESW },
        { { 7.9f, 400 }, WindowEdge::West, ImGuiMouseCursor_ResizeEW },
        { { 1276, 2 }, WindowEdge::NorthEast, ImGuiMouseCursor_ResizeNESW },
        { { 1276, 797 }, WindowEdge::SouthEast, ImGuiMouseCursor_ResizeNWSE },
        { { 1273, 400 }, WindowEdge::East, ImGuiMouseCursor_ResizeEW },
        { { 640, 1 }, WindowEdge::North, ImGuiMouseCursor_ResizeNS },
        { { 640, 795 }, WindowEdge::South, ImGuiMouseCursor_ResizeNS },
        { { 8, 8 }, std::nullopt, ImGuiMouseCursor_Arrow },
        { { 1272, 792 }, std::nullopt, ImGuiMouseCursor_Arrow },
    };
    for (const auto& c : cases) {
        // A new gui for each case, because the press is not released and would otherwise still be
        // held in the next one.
        HeadlessGui gui;
        Bar bar;
        gui.move_mouse(c.at);
        gui.frames(2, std::ref(bar));
        gui.press(c.at);
        auto out = gui.frame(std::ref(bar));
        std::vector<ViewportCommand> resizes;
        // Only resize commands are counted, as the top zones lie over the title bar, which may
        // send commands of its own.
        for (const auto& command : out.commands)
            if (std::holds_alternative<command::BeginResize>(command)) resizes.push_back(command);
        if (c.direction) {
            ASSERT_EQ(resizes.size(), 1u) << c.at.x << "," << c.at.y;
            EXPECT_EQ(resizes[0], ViewportCommand(command::BeginResize { *c.direction }));
        } else {
            EXPECT_TRUE(resizes.empty()) << c.at.x << "," << c.at.y;
        }
        EXPECT_EQ(out.cursor, c.cursor) << c.at.x << "," << c.at.y;
    }
}

TEST(ResizeEdges, InactiveWhileMaximisedButTheOutlineStays)
{
    HeadlessGui gui;
    gui.set_window_info({ true, true, 1 });
    Bar bar;
    // The same point that resizes north-west in an unmaximised window, so only the window state
    // can make the difference.
    gui.move_mouse({ 3, 3 });
    gui.frames(2, std::ref(bar));
    gui.press({ 3, 3 });
    auto out = gui.frame(std::ref(bar));
    for (const auto& command : out.commands)
        EXPECT_FALSE(std::holds_alternative<command::BeginResize>(command));
    EXPECT_NE(out.cursor, ImGuiMouseCursor_ResizeNWSE);
    // A 1 px line with its smoothing fringe.
    EXPECT_TRUE(out.painted_inside({ -1, -1 }, { 1281, 3 }, rgb(0x39444A)));
    EXPECT_TRUE(out.painted_inside({ -1, 797 }, { 1281, 801 }, rgb(0x39444A)));
}

TEST(LaunchBlocked, RedFrameAroundTheCardWithTheErrorText)
{
    HeadlessGui gui;
    install_fonts_and_theme(gui.context());
    // No title bar is drawn here, so the card begins at the 24 px margin from the top of the
    // window.
    auto draw = [](GuiContext& c) {
        begin_central_panel(c, { std::nullopt, 24 });
        launch_blocked_frame(c, "Another copy of Halvex Manager is changing files.");
        end_panel();
    };
    auto out = gui.frames(3, draw).back();
    // The card's fill spans the width inside the margins; the 2 px red border
    // goes around it, where the fill does not hide it.
    EXPECT_TRUE(out.painted_inside({ 24, 24 }, { 1256, 400 }, rgb(0x0F1417)));
    // The strip is 5 px high, 21 to 26, so it can only be met by the top side of the border, not
    // by red elsewhere in the card.
    EXPECT_TRUE(out.painted_inside({ 21, 21 }, { 1259, 26 }, rgb(0xEF4444)));
    // Heading in light text, the two labels in the muted colour.
    EXPECT_TRUE(out.painted_inside({ 24, 24 }, { 1256, 120 }, rgb(0xF2F4EE)));
    EXPECT_TRUE(out.painted_inside({ 24, 24 }, { 1256, 200 }, rgb(0xB8C3C7)));
}

TEST(Wordmark, KeepsTheRatioOfTheArtwork)
{
    HeadlessGui gui;
    install_image_loaders(gui.context());
    auto draw = [](GuiContext& c) {
        begin_central_panel(c, { std::nullopt, 0 });
        wordmark_logo(c, 4, 295);
        end_panel();
    };
    auto out = gui.frames(2, draw).back();
    // The node belongs to the frame output, so that output is kept in a variable for as long as
    // the pointer is used.
    const auto* node = out.node("Halvex Software");
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->role, AccessRole::Image);
    // The width equals the 295 passed in, and the height of 40 has to follow from the artwork: 295
    // / 40 = 7.375.
    EXPECT_FLOAT_EQ(node->max.x - node->min.x, 295);
    EXPECT_FLOAT_EQ(node->max.y - node->min.y, 40);
}

}  // namespace
}  // namespace halvex::ui
