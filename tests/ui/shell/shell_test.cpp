// The shell's pieces in headless frames: panels, a button clicked through
// injected input, modal dialogs and their close rule, memory, images,
// repaint requests.

#include "support/headless_gui.hpp"
#include "ui/look/logos.hpp"
#include "ui/shell/containers.hpp"
#include "ui/shell/images.hpp"
#include "ui/shell/repaint.hpp"

#include <atomic>
#include <gtest/gtest.h>
#include <imgui_internal.h>
#include <thread>

namespace halvex::ui {
namespace {

using test::HeadlessGui;
using test::window_rect;

// A screen of a top panel and a central panel with one button, the way the
// application's frame is built; counts clicks.
struct ButtonScreen {
    int clicks = 0;
    // In points on the screen, from the latest frame; tests read them to check the layout.
    ImVec2 button_min, button_max;
    void operator()(GuiContext& c)
    {
        // The top panel has to come first: it takes its 48 points, and the central panel gets what
        // remains.
        begin_top_panel(c, "##top", 48, {});
        end_panel();
        begin_central_panel(c, { std::nullopt, 24 });
        if (ImGui::Button("Press me", { 120, 32 })) ++clicks;
        // ImGui answers for the item drawn last, so both corners must be read before anything else
        // is added.
        button_min = ImGui::GetItemRectMin();
        button_max = ImGui::GetItemRectMax();
        end_panel();
    }
};

TEST(Shell, PanelsShareTheScreenAndAClickReachesTheButton)
{
    HeadlessGui gui;
    ButtonScreen screen;
    gui.frames(2, std::ref(screen));
    // Below the 48 high top panel, inside the 24 margin.
    EXPECT_FLOAT_EQ(screen.button_min.x, 24);
    EXPECT_FLOAT_EQ(screen.button_min.y, 48 + 24);
    // The button spans 24..144 by 72..104, so this point is inside it. The click is worked off in
    // the frames that follow, hence four of them before the count is read.
    gui.click({ 80, 88 });
    gui.frames(4, std::ref(screen));
    EXPECT_EQ(screen.clicks, 1);
    gui.click({ 600, 400 });  // beside it
    gui.frames(4, std::ref(screen));
    EXPECT_EQ(screen.clicks, 1);
}

TEST(Shell, ModalTakesThePointerAndClosesOnTheBackdropOrEscape)
{
    HeadlessGui gui;
    ButtonScreen screen;
    bool open = true;
    int inside_clicks = 0;
    // Draws the screen first and the dialog over it, as long as `open` holds. The request to close
    // is applied after `end_modal`, so that every begun dialog is also ended.
    auto draw = [&](GuiContext& c) {
        screen(c);
        if (!open) return;
        bool close = false;
        begin_modal(c, "##dialog", 380, {}, close);
        if (ImGui::Button("Inside", { 200, 32 })) ++inside_clicks;
        end_modal();
        if (close) open = false;
    };
    auto out = gui.frames(3, draw).back();
    // The backdrop darkens the whole screen, the dialog is filled #0F1417.
    EXPECT_TRUE(out.painted_inside({ 0, 0 }, { 1280, 800 }, rgb(0x000000, 100)));
    // The filled area may reach 24 points past either side of the 380 wide content: 190 + 24 = 214
    // from the middle.
    EXPECT_TRUE(out.painted_inside({ 640 - 214, 0 }, { 640 + 214, 800 }, rgb(0x0F1417)));

    // The same point hits the button in the test above, so a count of zero shows that the modal
    // took the pointer.
    gui.click({ 80, 88 });  // the screen's button, under the backdrop
    gui.frames(4, draw);
    EXPECT_EQ(screen.clicks, 0);
    EXPECT_FALSE(open) << "a click on the backdrop closes the dialog";

    open = true;
    gui.frames(3, draw);
    gui.click({ 640, 424 });  // the dialog's own button, in the middle below the title bar
    gui.frames(4, draw);
    EXPECT_EQ(inside_clicks, 1);
    // A click inside must not be mistaken for one on the backdrop, which would have closed the
    // dialog.
    EXPECT_TRUE(open);
    gui.tap_key(ImGuiKey_Escape);
    gui.frames(3, draw);
    EXPECT_FALSE(open);
}

// A dialog over the screen of a 48 high title bar: `lines` rows 20 high and
// a button at its foot.
struct GrowingDialog {
    int lines = 4;
    bool open = true;
    int last_clicks = 0;
    // Keeps its last value while the dialog is closed, as nothing is drawn then.
    ImRect last;  // the button, as last drawn
    void operator()(GuiContext& c)
    {
        begin_top_panel(c, "##top", 48, { std::nullopt, 0, open });
        end_panel();
        begin_central_panel(c, { std::nullopt, 24, open });
        end_panel();
        if (!open) return;
        // What `begin_modal` reports here is left unused, so neither a click beside the dialog nor
        // Escape closes it; only the test changes `open`.
        bool close = false;
        begin_modal(c, "##dialog", 380, {}, close);
        for (int i = 0; i < lines; ++i)
            ImGui::Dummy({ 380, 20 });
        if (ImGui::Button("Last", { 200, 32 })) ++last_clicks;
        last = { ImGui::GetItemRectMin(), ImGui::GetItemRectMax() };
        end_modal();
    }
};

// Scrolls the dialog with the wheel until its last button lies inside it,
// then clicks that button.
void scroll_and_click_last(HeadlessGui& gui, GrowingDialog& dialog)
{
    // Read once, since scrolling moves the content while the dialog itself stays where it is.
    ImRect r = window_rect("##dialog");
    // The limit of 50 makes a dialog that does not scroll fail the check below instead of looping
    // for ever. Each turn needs a frame, because `last` is updated only by drawing.
    for (int i = 0; i < 50 && dialog.last.Max.y > r.Max.y; ++i) {
        gui.scroll(r.GetCenter(), -5);
        gui.frames(1, std::ref(dialog));
    }
    // A fatal check in a helper ends just the helper; the caller goes on and then finds no click
    // counted.
    ASSERT_LE(dialog.last.Max.y, r.Max.y) << "the foot scrolled into view";
    gui.click(dialog.last.GetCenter());
    gui.frames(4, std::ref(dialog));
}

// Placed centred under the title bar when it opens, a dialog then keeps its
// top-left corner: it grows downward, up to the foot of the main area, and
// what no longer fits scrolls inside it. It never covers the title bar.
TEST(Shell, ADialogKeepsItsPlaceAndGrowsDownwardIntoTheMainArea)
{
    // Rows are 20 high, so 40 of them need at least 800 points and cannot fit a window of 600,
    // while 9 rows fit easily into one of 800.
    struct Case {
        const char* what;
        ImVec2 screen;
        int lines_at_opening, lines_after;
    };
    const Case cases[] = {
        { "a line more", { 1280, 800 }, 4, 5 },
        { "an error and a few lines", { 1280, 800 }, 4, 9 },
        { "past the foot of the window", { 960, 600 }, 10, 40 },
        { "taller than the window from the start", { 960, 600 }, 40, 41 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new interface for each case, so that no placement remembered from the case before is
        // carried over.
        HeadlessGui gui(c.screen);
        GrowingDialog dialog;
        dialog.lines = c.lines_at_opening;
        gui.frames(4, std::ref(dialog));
        ImRect opened = window_rect("##dialog");
        // The main area left for the dialog: below the 48 high title bar and above the window's
        // foot, less the margin at both ends.
        float room_top = 48 + dialog_margin, room_bottom = c.screen.y - dialog_margin;
        EXPECT_GE(opened.Min.y, room_top) << "below the title bar";
        EXPECT_LE(opened.Max.y, room_bottom);
        EXPECT_NEAR(opened.GetCenter().x, c.screen.x / 2, 1);
        // A dialog that fills the room has no free space to be centred in, as in the last case, so
        // this check is skipped there.
        if (opened.Max.y < room_bottom) {
            EXPECT_NEAR(opened.GetCenter().y, (room_top + room_bottom) / 2, 1) << "centred in the main area";
        }

        dialog.lines = c.lines_after;
        // Looks at every frame and not just at the last, so a dialog that jumps for one frame and
        // returns would be caught.
        for (int frame = 0; frame < 4; ++frame) {
            gui.frames(1, std::ref(dialog));
            ImRect now = window_rect("##dialog");
            // Compared exactly, unlike the centre: the corner may not drift by even a fraction of
            // a point.
            EXPECT_EQ(now.Min.x, opened.Min.x) << "frame " << frame;
            EXPECT_EQ(now.Min.y, opened.Min.y) << "frame " << frame;
            EXPECT_GE(now.Max.y, opened.Max.y);
            EXPECT_LE(now.Max.y, room_bottom);
        }
        // Clicking the last button proves that rows beyond the foot can be reached and are not
        // simply cut off.
        scroll_and_click_last(gui, dialog);
        EXPECT_EQ(dialog.last_clicks, 1) << "the foot of the dialog is within reach";
    }
}

// A new size of the window places the dialog anew, and so does opening it
// again with other content: each time centred in the main area.
TEST(Shell, AResizedWindowOrADialogOpenedAgainIsPlacedAnew)
{
    HeadlessGui gui;
    GrowingDialog dialog;
    gui.frames(4, std::ref(dialog));
    gui.resize({ 960, 600 });
    gui.frames(4, std::ref(dialog));
    ImRect resized = window_rect("##dialog");
    EXPECT_NEAR(resized.GetCenter().x, 480, 1);
    // The margins cancel out: (48 + 600) / 2 = 324, halfway between the title bar and the foot of
    // the window.
    EXPECT_NEAR(resized.GetCenter().y, (48 + dialog_margin + 600 - dialog_margin) / 2, 1);

    // Frames without the dialog have to pass in between, so that showing it again counts as
    // opening and not as growing.
    dialog.open = false;
    gui.frames(2, std::ref(dialog));
    dialog.open = true;
    dialog.lines = 12;
    gui.frames(4, std::ref(dialog));
    ImRect reopened = window_rect("##dialog");
    EXPECT_NEAR(reopened.GetCenter().y, (48 + dialog_margin + 600 - dialog_margin) / 2, 1);
    // Eight more rows add at least 160 points. Had the old height been kept, the dialog could
    // still be centred and pass the check above.
    EXPECT_GT(reopened.GetHeight(), resized.GetHeight() + 100);
}

TEST(Shell, WhatLiesBehindAModalLeavesTheAccessibilityTree)
{
    HeadlessGui gui;
    bool open = true;
    // Announces after drawing, because the identifier and the corners belong to the item drawn
    // last. In another order the node would describe a different widget.
    auto announce_button = [](GuiContext& c, const char* name) {
        ImGui::Button(name, { 200, 32 });
        c.announce({ ImGui::GetItemID(), AccessRole::Button, name, ImGui::GetItemRectMin(), ImGui::GetItemRectMax() });
    };
    auto draw = [&](GuiContext& c) {
        begin_central_panel(c, { std::nullopt, 24 });
        announce_button(c, "Behind");
        end_panel();
        if (open) {
            bool close = false;
            begin_modal(c, "##dialog", 380, {}, close);
            announce_button(c, "Inside");
            end_modal();
        }
        // Drawn after the modal in the same frame, which makes drawing order decide: what came
        // before the dialog leaves the tree, what comes after it stays.
        begin_floating_area(c, "##after", { 640, 56 }, { 0.5f, 0 });
        announce_button(c, "In front");
        end_floating_area();
    };
    auto with_dialog = gui.frames(2, draw).back();
    EXPECT_EQ(with_dialog.node("Behind"), nullptr) << "out of reach under the backdrop";
    EXPECT_NE(with_dialog.node("Inside"), nullptr);
    EXPECT_NE(with_dialog.node("In front"), nullptr) << "drawn after the dialog, over it";
    // The same `draw` without the dialog brings "Behind" back, so it was hidden only for as long
    // as the dialog was open.
    open = false;
    auto without = gui.frames(2, draw).back();
    EXPECT_NE(without.node("Behind"), nullptr);
    EXPECT_NE(without.node("In front"), nullptr);
}

TEST(Shell, ViewportCommandsAndWindowStateReachTheFrame)
{
    HeadlessGui gui;
    gui.set_window_info({ true, true, 1 });
    // The body runs within the frame, so the window's state can be read there and the commands
    // come out with that frame's result, in the order they were sent.
    auto out = gui.frame([](GuiContext& c) {
        EXPECT_EQ(c.window().maximized, true);
        c.send_viewport_command(command::BeginResize { platform::WindowEdge::NorthWest });
        c.send_viewport_command(command::Maximized { false });
    });
    ASSERT_EQ(out.commands.size(), 2u);
    EXPECT_EQ(out.commands[0], ViewportCommand(command::BeginResize { platform::WindowEdge::NorthWest }));
    EXPECT_EQ(out.commands[1], ViewportCommand(command::Maximized { false }));
    // Commands belong to the frame that sent them; one left over would be carried out twice.
    EXPECT_TRUE(gui.frame([](GuiContext&) {}).commands.empty());
}

TEST(Shell, MemoryKeepsValuesByIdentifierAndType)
{
    HeadlessGui gui;
    Memory& m = gui.context().memory();
    ImGuiID id = fixed_id("drag-sent");
    EXPECT_EQ(m.get<bool>(id), nullptr);
    m.insert(id, true);
    ASSERT_NE(m.get<bool>(id), nullptr);
    EXPECT_TRUE(*m.get<bool>(id));
    // The type is part of the lookup, so asking for the wrong one gives null and not a misread
    // value.
    EXPECT_EQ(m.get<int>(id), nullptr) << "another type under the same identifier";
    EXPECT_EQ(m.get_or_insert(fixed_id("count"), 3), 3);
    // The value 3 is already there, so the 0 is ignored. The call returns a reference, and the
    // increment changes the stored value to 4.
    ++m.get_or_insert(fixed_id("count"), 0);
    EXPECT_EQ(*m.get<int>(fixed_id("count")), 4);
    m.remove(id);
    EXPECT_EQ(m.get<bool>(id), nullptr);
    EXPECT_NE(fixed_id("a"), fixed_id("b"));
}

TEST(Shell, LogoImagesLoadByNameAtThePixelSizeTheyAreDrawn)
{
    HeadlessGui gui({ 1280, 800 }, 2);
    EXPECT_FALSE(gui.context().images().texture(logo_icon_uri(0), 32, 32)) << "no loader installed yet";
    install_image_loaders(gui.context());
    for (unsigned v = 0; v < 3; ++v) {
        EXPECT_TRUE(gui.context().images().texture(logo_icon_uri(v), 64, 64)) << v;
        EXPECT_TRUE(gui.context().images().texture(logo_wordmark_uri(v), 720, 98)) << v;
    }
    // Numbers past the last of the three variants start over: 4 gives the same logo as 1.
    EXPECT_EQ(logo_icon_uri(4), logo_icon_uri(1));
    EXPECT_EQ(logo_wordmark_uri(4), "bytes://../../../assets/logos/lockup-parentheses.svg");
    // Even with the loaders installed, an unknown name yields no texture.
    EXPECT_FALSE(gui.context().images().texture("bytes://nothing.svg", 10, 10));

    // Painted at 32 x 32 points on a display of 2 pixels per point: a 64 x 64 raster.
    ImTextureID drawn = nullptr;
    auto out = gui.frame([&](GuiContext& c) {
        paint_image(c, ImGui::GetForegroundDrawList(), logo_icon_uri(0), { 10, 10 }, { 42, 42 }, rgb(0xB8C3C7));
    });
    // The tint serves as a marker: triangles of this colour come from the painted image, and their
    // texture leads to its raster.
    for (const auto& t : out.triangles)
        if (t.colour == rgb(0xB8C3C7)) drawn = t.texture;
    ASSERT_NE(drawn, nullptr);
    const RgbaImage* raster = gui.textures().image(drawn);
    ASSERT_NE(raster, nullptr);
    EXPECT_EQ(raster->width, 64);
    EXPECT_EQ(raster->height, 64);
}

TEST(Shell, WindowIconIsA512SquareRgbaImage)
{
    RgbaImage icon = window_icon();
    EXPECT_EQ(icon.width, 512);
    EXPECT_EQ(icon.height, 512);
    EXPECT_EQ(icon.pixels.size(), 512u * 512u * 4u);
    // Four bytes to a pixel with alpha last, so index 3 is the opacity of the top left pixel.
    EXPECT_EQ(icon.pixels[3], 0) << "the corner outside the rounded tile is transparent";
    // Row 256, column 256: the opacity of a pixel in the middle, which must be full.
    EXPECT_EQ(icon.pixels[(256 * 512 + 256) * 4 + 3], 255);
}

TEST(Repaint, RequestsWakeTheLoopFromAnyThreadAndNothingAfterDetach)
{
    auto signal = std::make_shared<RepaintSignal>();
    // Atomic because the callback may run on the thread that makes the request.
    std::atomic<int> wakes = 0;
    signal->attach([&] { ++wakes; });
    auto start = RepaintSignal::Clock::now();
    EXPECT_FALSE(signal->take_due(start));
    // Joining at once makes sure the request is complete before the counter is read.
    std::thread([signal] { signal->request_repaint(); }).join();
    EXPECT_EQ(wakes, 1);
    EXPECT_TRUE(signal->take_due(RepaintSignal::Clock::now()));
    EXPECT_FALSE(signal->take_due(RepaintSignal::Clock::now())) << "a request is reported once";

    signal->request_repaint_after(std::chrono::seconds(60));
    signal->request_repaint_after(std::chrono::seconds(30));  // the earlier wins
    signal->request_repaint_after(std::chrono::seconds(90));
    auto deadline = signal->next_deadline();
    ASSERT_TRUE(deadline);
    EXPECT_LE(*deadline, RepaintSignal::Clock::now() + std::chrono::seconds(30));
    // The lower bound counts from before any request, and shows that the deadline lies ahead and
    // was not set to the present.
    EXPECT_GT(*deadline, start + std::chrono::seconds(29));
    // Asking too early must leave the deadline in place, as the next line still finds it.
    EXPECT_FALSE(signal->take_due(RepaintSignal::Clock::now()));
    // Hands in the deadline as the current time, so the test need not wait 30 seconds.
    EXPECT_TRUE(signal->take_due(*deadline));
    // Taking it clears everything: the requests for 60 and 90 seconds were merged into the
    // earliest and do not return.
    EXPECT_FALSE(signal->next_deadline());

    // The signal itself lives on in its shared pointer, so whoever still holds it may go on
    // calling; only the callback is gone.
    signal->detach();
    int before = wakes;
    signal->request_repaint();  // the window is gone: nothing is called
    EXPECT_EQ(wakes, before);
}

}  // namespace
}  // namespace halvex::ui
