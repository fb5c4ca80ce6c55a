// The floating notice: its place, its two tones, and "Close".

#include "support/headless_gui.hpp"
#include "ui/look/fonts.hpp"
#include "ui/shell/containers.hpp"
#include "ui/widgets/feedback.hpp"
#include "ui/widgets/text.hpp"

#include <gtest/gtest.h>
#include <imgui_internal.h>

namespace halvex::ui {
namespace {

using test::FrameOutput;
using test::window_rect;

ImVec2 centre(const AccessNode& node)
{
    return { (node.min.x + node.max.x) / 2, (node.min.y + node.max.y) / 2 };
}

// One frame's result. Pointers returned by out.node() refer to data held here, so a Shown has to
// outlive the nodes a test looks up in it.
struct Shown {
    FrameOutput out;
    bool closed = false;
};

class Notice : public ::testing::Test {
protected:
    // Runs before any frame is drawn, because the colours and line heights the tests expect come
    // from the installed theme and fonts.
    Notice() { install_fonts_and_theme(gui.context()); }

    // Draws a single frame, with the notice called after the panel has ended so that it is a layer
    // of its own above the button. The tests call this twice in a row and read the second result,
    // giving the notice one frame to settle.
    Shown show(NoticeTone tone, std::string_view text)
    {
        Shown s;
        s.out = gui.frame([&](GuiContext& c) {
            begin_central_panel(c, { std::nullopt, 0 });
            // Fills the screen behind the notice with something clickable. Its return value is
            // dropped, so a test learns of a click through the notice's `closed` alone.
            ImGui::Button("behind", { 1280, 800 });
            end_panel();
            s.closed = show_notice(c, tone, text);
        });
        return s;
    }

    test::HeadlessGui gui;
};

TEST_F(Notice, ToneSetsOnlyTheBorderColour)
{
    struct Case {
        NoticeTone tone;
        ImU32 border;
    };
    for (Case c : { Case { notice_success, rgb(0x22C55E) }, Case { notice_error, rgb(0xEF4444) } }) {
        SCOPED_TRACE(static_cast<int>(c.tone));
        show(c.tone, "Installed Alpha Synth 2.0.");
        Shown s = show(c.tone, "Installed Alpha Synth 2.0.");
        const AccessNode* text = s.out.node("Installed Alpha Synth 2.0.");
        ASSERT_NE(text, nullptr);
        // The text starts 12 px inside the box and one more pixel takes in the border: 12 + 1 =
        // 13. On the right, half of the 384 px box (360 plus two margins of 12) is 192, and again
        // one more makes 193. The 60 px below is a loose bound.
        ImVec2 box_min { text->min.x - 13, text->min.y - 13 }, box_max { 640 + 193, text->max.y + 60 };
        EXPECT_TRUE(s.out.painted_inside(box_min, box_max, c.border));
        EXPECT_TRUE(s.out.painted_inside(box_min, box_max, rgb(0x161C20))) << "the fill";
        EXPECT_TRUE(s.out.painted_inside(text->min, text->max, rgb(0xF2F4EE))) << "the text";
        // Searched over the whole screen, not just the box, so a trace of the other tone anywhere
        // fails the test.
        ImU32 other = c.tone == notice_success ? rgb(0xEF4444) : rgb(0x22C55E);
        EXPECT_FALSE(s.out.painted_inside({ 0, 0 }, { 1280, 800 }, other));
    }
    // A value that matches neither tone gets a third, neutral colour instead of one of the two
    // above.
    EXPECT_EQ(notice_border_colour(200), rgb(0xB8C3C7));
}

TEST_F(Notice, ALongMessageShowsAFewLines)
{
    std::string text;
    // Each pass adds 56 characters, so the loop ends after 358 passes with 20048, far more than
    // the notice can show.
    while (text.size() < 20000)
        text += "invalid_request: the website explains itself at length. ";
    show(notice_error, text);
    Shown s = show(notice_error, text);
    // Found under the complete text: the accessibility node keeps the whole message even though
    // the drawn label is cut to a few lines.
    const AccessNode* shown = s.out.node(text);
    ASSERT_NE(shown, nullptr);
    float line = 14;
    // Upper bound: the permitted number of 14 px lines, with half a pixel for rounding. The check
    // after it rules out a message cut down to a single line.
    EXPECT_LE(shown->max.y - shown->min.y, website_message_lines * line + 0.5f);
    EXPECT_GT(shown->max.y - shown->min.y, line);
}

// "Close" sits on the message's first line and shows when it is hovered,
// though the notice's fill is that of a hovered quiet button.
TEST_F(Notice, CloseSitsOnTheFirstLineAndShowsItsHover)
{
    show(notice_success, "Installed Alpha Synth 2.0.");
    Shown s = show(notice_success, "Installed Alpha Synth 2.0.");
    const AccessNode* text = s.out.node("Installed Alpha Synth 2.0.");
    const AccessNode* close_node = s.out.node("Close");
    ASSERT_NE(text, nullptr);
    ASSERT_NE(close_node, nullptr);
    // A copy: the nodes belong to the frame, and the next frame replaces them.
    const AccessNode close = *close_node;
    // The first line is 14 px high, so its centre lies 7 px below the top of the text.
    EXPECT_NEAR((close.min.y + close.max.y) / 2, text->min.y + 7, 0.5) << "one centre line";
    // The baseline for the hover check below: without it, a fill that was there all along would
    // pass as a reaction to the pointer.
    EXPECT_FALSE(s.out.painted_inside(close.min, close.max, rgb(0x20282D)));
    gui.move_mouse(centre(close));
    show(notice_success, "Installed Alpha Synth 2.0.");
    s = show(notice_success, "Installed Alpha Synth 2.0.");
    EXPECT_TRUE(s.out.painted_inside(close.min, close.max, rgb(0x20282D))) << "hovered";
}

TEST_F(Notice, SitsCentred56BelowTheTopWhateverTheWindowSize)
{
    for (ImVec2 screen : { ImVec2 { 1280, 800 }, ImVec2 { 700, 500 } }) {
        // A separate GUI for each size, since the screen size is given at construction. The
        // fixture's own `gui` plays no part in this test.
        test::HeadlessGui sized { screen };
        install_fonts_and_theme(sized.context());
        FrameOutput out;
        for (int i = 0; i < 3; ++i)
            out = sized.frame([&](GuiContext& c) { show_notice(c, notice_success, "Saved."); });
        const AccessNode* text = out.node("Saved.");
        ASSERT_NE(text, nullptr);
        // 56 to the box, 12 of margin, and 9 because a 14 px line centred on a 32 px button leaves
        // (32 - 14) / 2 above it: 77 in all.
        EXPECT_FLOAT_EQ(text->min.y, 56 + 12 + 9) << "centred on the 32 high Close";
        // The 360 wide contents and their 12 px margins centred on the window.
        EXPECT_FLOAT_EQ(text->min.x, screen.x / 2 - 192 + 12);
    }
}

TEST_F(Notice, CloseReportsInTheFrameOfTheClickAndTakesItFromWhatIsBehind)
{
    show(notice_error, "Download failed.");
    Shown s = show(notice_error, "Download failed.");
    const AccessNode* close = s.out.node("Close");
    ASSERT_NE(close, nullptr);
    EXPECT_EQ(close->role, AccessRole::Button);
    EXPECT_TRUE(close->enabled);
    const AccessNode* text = s.out.node("Download failed.");
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->role, AccessRole::Label);

    gui.click(centre(*close));
    int closed_in = -1;
    // The click may take more than one frame to be reported, so up to three are drawn. The loop
    // stops at the first report, which leaves the next frame free to show that it is not repeated.
    for (int i = 0; i < 3 && closed_in < 0; ++i)
        if (show(notice_error, "Download failed.").closed) closed_in = i;
    EXPECT_GE(closed_in, 0);
    EXPECT_FALSE(show(notice_error, "Download failed.").closed) << "reported once";
}

// A notice never covers a dialog. Where the dialog leaves its place free,
// it shows there as always; where the dialog reaches into it (a tall dialog,
// a small window), it is not drawn until the dialog closes.
TEST_F(Notice, NeverCoversADialog)
{
    struct Case {
        const char* what;
        ImVec2 screen;
        float dialog_height;
        bool notice_shown;
    };
    const Case cases[] = {
        { "a short dialog", { 1280, 800 }, 100, true },
        { "a tall dialog", { 1280, 800 }, 620, false },
        { "the settings' height in the smallest window", { 960, 600 }, 440, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::HeadlessGui sized { c.screen };
        install_fonts_and_theme(sized.context());
        bool dialog = true;
        // Reads `dialog` by reference, so clearing the flag further down closes the dialog for the
        // frames that follow. The notice is called last, once the dialog of the same frame has
        // been laid out.
        auto draw = [&](GuiContext& ui) {
            begin_top_panel(ui, "##title-bar", 48, { std::nullopt, 0, dialog });
            end_panel();
            if (dialog) {
                bool close = false;
                begin_modal(ui, "##dialog", 560, {}, close);
                ImGui::Dummy({ 560, c.dialog_height });
                end_modal();
            }
            show_notice(ui, notice_error, "Download failed.");
        };
        FrameOutput out = sized.frames(4, draw).back();
        ImRect dialog_box = window_rect("##dialog"), notice_box = window_rect("##notice");
        // Proves that the dialog really opened at its full height. Otherwise a dialog that failed
        // to appear would let the "shown" case pass for the wrong reason.
        ASSERT_GT(dialog_box.GetHeight(), c.dialog_height);
        EXPECT_EQ(out.node("Download failed.") != nullptr, c.notice_shown);
        if (!c.notice_shown) {
            EXPECT_FALSE(out.painted_inside({ 0, 0 }, c.screen, rgb(0xEF4444))) << "no red border";
        }
        if (c.notice_shown) {
            EXPECT_FLOAT_EQ(notice_box.Min.y, 56);
            EXPECT_FALSE(notice_box.Overlaps(dialog_box));
        }
        // Once the dialog has closed, the notice is back at its place.
        dialog = false;
        out = sized.frames(3, draw).back();
        EXPECT_NE(out.node("Download failed."), nullptr);
        EXPECT_FLOAT_EQ(window_rect("##notice").Min.y, 56);
    }
}

TEST_F(Notice, ALongMessageWrapsInsideTheStrip)
{
    // Blanks at 7, 15 and so on up to 399 give fifty words of seven letters, so the text has
    // plenty of places to wrap.
    std::string text(400, 'a');
    for (std::size_t i = 7; i < text.size(); i += 8)
        text[i] = ' ';
    show(notice_error, text);
    Shown s = show(notice_error, text);
    const AccessNode* label = s.out.node(text);
    const AccessNode* close = s.out.node("Close");
    ASSERT_NE(label, nullptr);
    ASSERT_NE(close, nullptr);
    EXPECT_LE(close->max.x, 640 + 180 + 0.01f) << "Close stays inside the 360 strip";
    EXPECT_LT(label->max.x, close->min.x);
    // Two lines of 14 px make 28, so more than 40 means at least three.
    EXPECT_GT(label->max.y - label->min.y, 40) << "several lines";
}

}  // namespace
}  // namespace halvex::ui
