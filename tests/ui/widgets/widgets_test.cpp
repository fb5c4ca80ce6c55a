// The shared widgets in headless frames: colours by state, the focus rings,
// the switch, the row buttons and menu entries; and the plain values of the
// progress bar, the placeholder's dashes and the text layout.

#include "support/headless_gui.hpp"
#include "ui/look/fonts.hpp"
#include "ui/look/theme.hpp"
#include "ui/widgets/buttons.hpp"
#include "ui/widgets/feedback.hpp"
#include "ui/widgets/fields.hpp"
#include "ui/widgets/text.hpp"

#include <algorithm>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>

namespace halvex::ui {
namespace {

using test::FrameOutput;
using test::HeadlessGui;

class Widgets : public ::testing::Test {
protected:
    Widgets() { install_fonts_and_theme(gui.context()); }

    // The first frames settle the toolkit's navigation on the window's first
    // item; input in them is read as keyboard input.
    void settle(const std::function<void(GuiContext&)>& body)
    {
        for (int i = 0; i < 3; ++i)
            frame(body);
    }

    // One frame of `body` inside the central panel, which starts at (24, 24).
    FrameOutput frame(const std::function<void(GuiContext&)>& body)
    {
        // `body` runs between the panel's begin and end, so its widgets belong to the panel. The
        // margin of 24 on both sides leaves them 1280 - 48 = 1232 px of width.
        return gui.frame([&](GuiContext& c) {
            begin_central_panel(c, { std::nullopt, 24 });
            body(c);
            end_panel();
        });
    }

    // Searches the whole frame for an exact colour match, alpha included. A faded version of the
    // same colour does not count, which makes this suited to proving that a colour is absent.
    bool any_triangle(const FrameOutput& out, ImU32 colour)
    {
        return std::ranges::any_of(out.triangles, [&](const auto& t) { return t.colour == colour; });
    }

    // Triangles of the colour near the widget (within 4 px of it) that come
    // closer to its edge than `margin`.
    int nearer_than(const FrameOutput& out, ImU32 colour, const Response& r, float margin)
    {
        // The hundredth of a pixel absorbs float rounding for corners that lie exactly on an edge.
        auto within = [](ImVec2 p, ImVec2 min, ImVec2 max) {
            return p.x >= min.x - 0.01f && p.y >= min.y - 0.01f && p.x <= max.x + 0.01f && p.y <= max.y + 0.01f;
        };
        ImVec2 near_min { r.min.x - 4, r.min.y - 4 }, near_max { r.max.x + 4, r.max.y + 4 };
        // The widget shrunk by `margin` on each side. With 0 it is the widget itself, so the count
        // is of triangles that stick out; with 2, a corner 1 px inside the edge counts and one 3
        // px inside does not.
        ImVec2 in_min { r.min.x + margin, r.min.y + margin }, in_max { r.max.x - margin, r.max.y - margin };
        int n = 0;
        for (const auto& t : out.triangles) {
            if (t.colour != colour) continue;
            // All three corners must be near the widget. This leaves out the same colour on a
            // neighbour and large shapes that merely pass through.
            if (!within(t.a, near_min, near_max) || !within(t.b, near_min, near_max)
                || !within(t.c, near_min, near_max))
                continue;
            // One corner outside the inner box is enough to count the triangle.
            if (!within(t.a, in_min, in_max) || !within(t.b, in_min, in_max) || !within(t.c, in_min, in_max)) ++n;
        }
        return n;
    }

    // The colour as the toolkit paints it in a disabled item: alpha is multiplied by the style's
    // DisabledAlpha and truncated, while red, green and blue stay as they are. It reads the
    // current style, so the theme has to be installed first.
    static ImU32 faded(ImU32 c)
    {
        auto a = static_cast<ImU32>(static_cast<float>(c >> IM_COL32_A_SHIFT & 0xff) * ImGui::GetStyle().DisabledAlpha);
        return (c & ~IM_COL32_A_MASK) | a << IM_COL32_A_SHIFT;
    }

    HeadlessGui gui;
};

TEST_F(Widgets, DisabledStyledButtonsLookAlikeFadedAndNeverClick)
{
    // The four styles are held against the same three colours, for fill, border and text, which is
    // what makes them look alike when disabled.
    for (auto style : { ButtonStyle::Primary, ButtonStyle::Secondary, ButtonStyle::Quiet, ButtonStyle::Danger }) {
        // Refilled by each draw, so after a frame it holds the rectangle the button had in that
        // frame.
        Response r;
        auto draw = [&](GuiContext& c) { r = styled_button(c, style, "Check for updates", false, 0, 32, 14); };
        frame(draw);
        FrameOutput out = frame(draw);
        EXPECT_TRUE(out.painted_inside(r.min, r.max, faded(rgb(0x161C20)))) << static_cast<int>(style);
        // The search area is a pixel larger on each side because the border's smoothed edge
        // reaches slightly beyond the button.
        EXPECT_TRUE(
            out.painted_inside({ r.min.x - 1, r.min.y - 1 }, { r.max.x + 1, r.max.y + 1 }, faded(rgb(0x232B30))))
            << static_cast<int>(style);
        EXPECT_TRUE(out.painted_inside(r.min, r.max, faded(rgb(0x8D9AA0)))) << static_cast<int>(style);
        ImVec2 centre { (r.min.x + r.max.x) / 2, (r.min.y + r.max.y) / 2 };
        gui.click(centre);
        bool clicked = false;
        for (int i = 0; i < 3; ++i)
            frame([&](GuiContext& c) {
                // Gathered with |= over three frames, so a click reported late is caught as well.
                clicked |= styled_button(c, style, "Check for updates", false, 0, 32, 14).clicked;
            });
        EXPECT_FALSE(clicked);
        const AccessNode* node = out.node("Check for updates");
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(node->role, AccessRole::Button);
        EXPECT_FALSE(node->enabled);
    }
}

TEST_F(Widgets, QuietButtonShowsOnlyItsTextUntilHoveredOrPressed)
{
    Response r;
    auto draw = [&](GuiContext& c) { r = styled_button(c, ButtonStyle::Quiet, "Settings", true, 0, 32, 14); };
    frame(draw);
    FrameOutput rest = frame(draw);
    EXPECT_TRUE(rest.painted_inside(r.min, r.max, rgb(0xF2F4EE))) << "the text";
    EXPECT_FALSE(any_triangle(rest, rgb(0x161C20)));
    EXPECT_FALSE(any_triangle(rest, rgb(0x20282D)));

    ImVec2 centre { (r.min.x + r.max.x) / 2, (r.min.y + r.max.y) / 2 };
    gui.move_mouse(centre);
    frame(draw);
    EXPECT_TRUE(frame(draw).painted_inside(r.min, r.max, rgb(0x161C20))) << "hovered";
    // The button is held down without a release, so the pressed look persists over the two frames
    // drawn next.
    gui.press(centre);
    frame(draw);
    FrameOutput held = frame(draw);
    EXPECT_TRUE(held.painted_inside(r.min, r.max, rgb(0x20282D))) << "pressed";
    // The pressed fill replaces the hover fill instead of being painted over it.
    EXPECT_FALSE(any_triangle(held, rgb(0x161C20)));
    gui.release(centre);
    bool clicked = false;
    for (int i = 0; i < 2; ++i)
        frame([&](GuiContext& c) {
            // Collected only from the release onwards, as the click belongs to the release and may
            // arrive in either of these frames.
            clicked |= styled_button(c, ButtonStyle::Quiet, "Settings", true, 0, 32, 14).clicked;
        });
    EXPECT_TRUE(clicked);
}

TEST_F(Widgets, FocusRingsFollowTheKeyboardAndLieInsideTheWidget)
{
    Response first, second;
    bool clicked_second = false;
    auto draw = [&](GuiContext& c) {
        first = styled_button(c, ButtonStyle::Secondary, "First", true, 120, 40, 14);
        second = styled_button(c, ButtonStyle::Secondary, "Second", true, 120, 40, 14);
        // Kept across frames: `second` is overwritten by each draw, so a click seen in one frame
        // would be lost in the next.
        clicked_second |= second.clicked;
    };
    settle(draw);
    FrameOutput out = frame(draw);
    EXPECT_FALSE(any_triangle(out, rgb(0x090C0E))) << "no focus, no dark ring";

    // The first Tab gives the first button the focus and the second moves it on. Frames are drawn
    // in between so that each key press takes effect before the next.
    gui.tap_key(ImGuiKey_Tab);
    settle(draw);
    EXPECT_TRUE(first.focused);
    gui.tap_key(ImGuiKey_Tab);
    settle(draw);
    out = frame(draw);
    ASSERT_TRUE(second.focused);
    EXPECT_FALSE(first.focused);
    // Light ring 1 to 3 px inside the edge, dark ring 3 to 5 px. The toolkit
    // draws a 2 px stroke as a 4 px strip whose outer texels are clear, so
    // the strips reach 0 to 4 and 2 to 6 px.
    EXPECT_TRUE(out.painted_inside(second.min, second.max, rgb(0xF2F4EE)));
    EXPECT_EQ(nearer_than(out, rgb(0xF2F4EE), second, 0), 0);
    EXPECT_TRUE(out.painted_inside(second.min, second.max, rgb(0x090C0E)));
    // A margin of 2 because the dark strip begins 2 px inside the edge; anything closer would lie
    // over the light ring's outer part.
    EXPECT_EQ(nearer_than(out, rgb(0x090C0E), second, 2), 0);
    // The light ring shares its colour with the button's text, so a search of the whole button
    // would find the text. Looking only for triangles that leave the button avoids that.
    EXPECT_EQ(nearer_than(out, rgb(0xF2F4EE), first, 0), 0) << "nothing but text on the other button";
    EXPECT_TRUE(out.node("Second")->focused);
    EXPECT_FALSE(out.node("First")->focused);
    EXPECT_TRUE(out.painted_inside(second.min, second.max, rgb(0x2C363C))) << "focus shows the pressed fill";

    gui.tap_key(ImGuiKey_Space);
    for (int i = 0; i < 3; ++i)
        frame(draw);
    EXPECT_TRUE(clicked_second) << "the keyboard activates the focused button";

    // The buttons sit in the panel's top left corner, so this point hits neither of them and
    // cannot cause another click.
    gui.click({ 600, 600 });  // the pointer takes over: the rings go
    frame(draw);
    out = frame(draw);
    EXPECT_FALSE(any_triangle(out, rgb(0x090C0E)));
}

// One focus look: the text field shows only its own rings inside it, and the
// switch's rings go round its track, clear of the label.
TEST_F(Widgets, FocusedFieldAndSwitchShowOneRingInsideThemselves)
{
    std::string text = "abc";
    // Has to stay off: a switch that is on paints its knob in 0x090C0E, the colour of the dark
    // ring, and the checks below could not tell the two apart.
    bool flag = false;
    Response field, toggle;
    auto draw = [&](GuiContext& c) {
        field = text_field(c, text, "Folder", false, 52, 18);
        ImVec2 at = ImGui::GetCursorScreenPos();
        toggle_switch(c, flag, "CLAP");
        toggle = { ImGui::GetItemID(), at,
            { at.x + text_size(c.font(family_proportional, 14), "CLAP").x + 48, at.y + 22 } };
    };
    settle(draw);
    gui.tap_key(ImGuiKey_Tab);
    settle(draw);
    FrameOutput out = frame(draw);
    ASSERT_TRUE(field.focused);
    EXPECT_EQ(nearer_than(out, rgb(0xF2F4EE), field, 0), 0) << "no ring outside the field";
    EXPECT_TRUE(out.painted_inside(field.min, field.max, rgb(0x090C0E)));

    gui.tap_key(ImGuiKey_Escape);  // leaves the field's editing
    gui.tap_key(ImGuiKey_Tab);
    settle(draw);
    out = frame(draw);
    const AccessNode* node = out.node("CLAP");
    ASSERT_NE(node, nullptr);
    ASSERT_TRUE(node->focused);
    // Starts 44 px from the left, past the 40 px track and 4 px for the ring around it, and
    // extends 4 px beyond the label on the other sides to catch a ring drawn round the whole
    // widget.
    ImVec2 label_min { node->min.x + 44, node->min.y - 4 }, label_max { node->max.x + 4, node->max.y + 4 };
    auto ring_over_label = std::ranges::count_if(out.triangles, [&](const test::PaintedTriangle& t) {
        auto in = [&](ImVec2 p) {
            return p.x > label_min.x && p.x < label_max.x && p.y > label_min.y && p.y < label_max.y;
        };
        // A single corner in the label's area is enough, so a ring that only touches the label is
        // counted too.
        return (t.colour == rgb(0x090C0E)) && (in(t.a) || in(t.b) || in(t.c));
    });
    EXPECT_EQ(ring_over_label, 0) << "the label stays readable";
    EXPECT_TRUE(out.painted_inside(node->min, { node->min.x + 40, node->max.y }, rgb(0x090C0E))) << "round the track";
}

TEST_F(Widgets, SwitchFlipsOnClickAndShowsTheNewStateInTheSameFrame)
{
    bool flag = false;
    bool flipped = false;
    Response node;
    // Assigned, not accumulated: `flipped` tells about the latest frame alone. The end of the test
    // relies on this to see it turn false again.
    auto draw = [&](GuiContext& c) { flipped = toggle_switch(c, flag, "Install VST3 as well"); };
    settle(draw);
    FrameOutput out = frame(draw);
    const AccessNode* a = out.node("Install VST3 as well");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->role, AccessRole::CheckBox);
    EXPECT_EQ(a->checked, false);
    EXPECT_FLOAT_EQ(a->max.y - a->min.y, 22);
    // Copied because `out` is replaced by later frames, and `a` points into it.
    ImVec2 track_min = a->min;
    EXPECT_TRUE(out.painted_inside(track_min, { track_min.x + 40, track_min.y + 22 }, rgb(0x20282D)));
    // The knob is a 16 px square area 3 px inside the 40 by 22 track: 3 to 19 when off. When on it
    // moves by 40 - 22 = 18 px, to 21 to 37.
    EXPECT_TRUE(
        out.painted_inside({ track_min.x + 3, track_min.y + 3 }, { track_min.x + 19, track_min.y + 19 }, rgb(0xF2F4EE)))
        << "knob at the left";

    gui.click({ track_min.x + 20, track_min.y + 11 });
    out = frame(draw);
    // Stops at the frame that reports the flip, so `out` shows exactly that frame and the checks
    // below can demand the new look without a delay.
    for (int i = 0; i < 3 && !flipped; ++i)
        out = frame(draw);
    ASSERT_TRUE(flipped);
    EXPECT_TRUE(flag);
    EXPECT_TRUE(out.painted_inside(
        { track_min.x + 21, track_min.y + 3 }, { track_min.x + 37, track_min.y + 19 }, rgb(0x090C0E)))
        << "knob at the right in the frame of the click";
    EXPECT_TRUE(out.painted_inside(track_min, { track_min.x + 40, track_min.y + 22 }, rgb(0xD3D4CA)));
    EXPECT_EQ(out.node("Install VST3 as well")->checked, true);
    frame(draw);
    EXPECT_FALSE(flipped) << "true only in the frame of the click";
    EXPECT_TRUE(flag);
}

TEST_F(Widgets, DisabledQuietRowButtonIgnoresThePointer)
{
    // 100 by 34 px; the pointer at (150, 117) is its exact centre.
    ImRect rect({ 100, 100 }, { 200, 134 });
    RowButton button { .text = "Uninstall",
        .accessible_label = "Uninstall Alpha Synth",
        .style = RowButtonStyle::Quiet,
        .enabled = false,
        .dark_rest_fill = rgb(0x20282D),
        .corners = { 4 },
        .font_size = 14 };
    auto draw = [&](GuiContext& c) { row_action_button(c, rect, button); };
    gui.move_mouse({ 150, 117 });
    frame(draw);
    FrameOutput out = frame(draw);
    // The hover fill must be missing although the pointer is over the button, and so must the
    // light text of an enabled one.
    EXPECT_FALSE(any_triangle(out, rgb(0x20282D)));
    EXPECT_TRUE(out.painted_inside(rect.Min, rect.Max, rgb(0x8D9AA0)));
    EXPECT_FALSE(any_triangle(out, rgb(0xF2F4EE)));
    EXPECT_EQ(out.cursor, ImGuiMouseCursor_Arrow);
    const AccessNode* a = out.node("Uninstall Alpha Synth");
    ASSERT_NE(a, nullptr) << "announced under the accessible label";
    EXPECT_FALSE(a->enabled);
    // The visible text must not be announced as a second node beside the accessible label.
    EXPECT_EQ(out.node("Uninstall"), nullptr);

    // Enabled, the same pointer hovers it: hover fill, light text, a hand.
    button.enabled = true;
    // `draw` holds `button` by reference, so the change to `enabled` reaches it. The pointer has
    // not moved since the disabled check.
    frame(draw);
    out = frame(draw);
    EXPECT_TRUE(out.painted_inside(rect.Min, rect.Max, rgb(0x20282D)));
    EXPECT_TRUE(out.painted_inside(rect.Min, rect.Max, rgb(0xF2F4EE)));
    EXPECT_EQ(out.cursor, ImGuiMouseCursor_Hand);
}

// The check box and the collapsing header wear the theme's widget looks: at
// rest, hovered and pressed; 32 high; the header no wider than the content.
TEST_F(Widgets, CheckBoxAndHeaderFollowTheThemeInEveryState)
{
    bool flag = false;
    struct Case {
        const char* label;
        std::function<bool(GuiContext&)> draw;
    } cases[] = {
        { "Keep 1.0 installed too",
            [&](GuiContext& c) { return check_box(c, flag, "Keep 1.0 installed too", "##keep"); } },
        { "Log", [&](GuiContext& c) { return collapsing_header(c, "Log"); } },
    };
    struct Look {
        ImU32 fill, border;
    };
    // One fill and border pair for each state, shared by both widgets: the check box and the
    // header are expected to look the same.
    const Look rest { rgb(0x161C20), rgb(0x39444A) }, hovered { rgb(0x20282D), rgb(0x8D9AA0) },
        pressed { rgb(0x2C363C), rgb(0xD3D4CA) };
    for (auto& c : cases) {
        SCOPED_TRACE(c.label);
        // A GUI for each case, so the pointer position, focus and open state left by one widget do
        // not affect the other.
        HeadlessGui fresh;
        install_fonts_and_theme(fresh.context());
        bool result = false;
        auto draw = [&](GuiContext& ui) {
            begin_central_panel(ui, { std::nullopt, 24 });
            result = c.draw(ui);
            end_panel();
        };
        fresh.frames(3, draw);
        FrameOutput out = fresh.frame(draw);
        const AccessNode* node = out.node(c.label);
        ASSERT_NE(node, nullptr);
        EXPECT_GE(node->max.y - node->min.y, 32);
        EXPECT_GE(node->min.x, 24);
        EXPECT_LE(node->max.x, 1280 - 24);
        // The border's smoothed edge reaches half a pixel beyond the widget.
        ImVec2 outer_min { node->min.x - 1, node->min.y - 1 }, outer_max { node->max.x + 1, node->max.y + 1 };
        auto shows = [&](const FrameOutput& o, Look look) {
            return o.painted_inside(node->min, node->max, look.fill)
                && o.painted_inside(outer_min, outer_max, look.border);
        };
        EXPECT_TRUE(shows(out, rest));
        // The dark focus ring must not show on a widget that nobody has reached with the keyboard.
        EXPECT_FALSE(out.painted_inside(node->min, node->max, rgb(0x090C0E)));

        // Close to the left edge, a point that lies on the box of the check box as well as on the
        // header.
        ImVec2 centre { node->min.x + 6, (node->min.y + node->max.y) / 2 };
        fresh.move_mouse(centre);
        out = fresh.frames(2, draw).back();
        EXPECT_TRUE(shows(out, hovered)) << "hovered";
        fresh.press(centre);
        out = fresh.frames(2, draw).back();
        EXPECT_TRUE(shows(out, pressed)) << "pressed";
        fresh.release(centre);
        // `result` keeps the latest frame's return value only, so the click has to be reported in
        // this one frame after the release.
        fresh.frame(draw);
        EXPECT_TRUE(result) << "a click checks the box, or opens the header";
    }
}

TEST_F(Widgets, MenuItemTakesTheFullWidthAndTheDangerEntryIsRed)
{
    Response plain, danger;
    auto draw = [&](GuiContext& c) {
        plain = menu_item(c, "Repair", false);
        danger = menu_item(c, "Uninstall", true);
    };
    frame(draw);
    FrameOutput out = frame(draw);
    // The full content width, 1280 less 24 px on both sides, however short the label is.
    EXPECT_FLOAT_EQ(plain.max.x - plain.min.x, 1280 - 48);
    EXPECT_FLOAT_EQ(plain.max.y - plain.min.y, 32);
    EXPECT_TRUE(out.painted_inside(danger.min, danger.max, rgb(0xEF4444)));
    EXPECT_TRUE(out.painted_inside(plain.min, plain.max, rgb(0xF2F4EE)));
    EXPECT_EQ(out.node("Uninstall")->role, AccessRole::MenuItem);

    gui.move_mouse({ danger.min.x + 50, danger.min.y + 16 });
    frame(draw);
    out = frame(draw);
    EXPECT_TRUE(out.painted_inside(danger.min, danger.max, rgb(0x20282D))) << "the same hover fill";
    // The hover belongs to the entry under the pointer; its neighbour keeps its look.
    EXPECT_FALSE(out.painted_inside(plain.min, plain.max, rgb(0x20282D)));
}

TEST_F(Widgets, TextFieldEditsTheCallersBufferAndAnnouncesItsHintOnly)
{
    std::string text;
    Response r;
    auto draw = [&](GuiContext& c) { r = text_field(c, text, "Password", true, 44, 14); };
    frame(draw);
    FrameOutput out = frame(draw);
    EXPECT_GE(r.max.y - r.min.y, 44);
    EXPECT_FLOAT_EQ(r.max.x - r.min.x, 1280 - 48);
    // Typed text goes to the field that has the focus, so the click needs a frame to take effect
    // before type_text.
    gui.click({ r.min.x + 40, (r.min.y + r.max.y) / 2 });
    frame(draw);
    gui.type_text("s3cret phrase");
    frame(draw);
    out = frame(draw);
    EXPECT_EQ(text, "s3cret phrase");
    const AccessNode* a = out.node("Password");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->role, AccessRole::TextInput);
    EXPECT_TRUE(a->focused) << "typing into it";
    // Goes through every node, not just the field's own, so the typed text cannot turn up under
    // some other label.
    for (const auto& n : out.accessibility)
        EXPECT_EQ(n.label.find("s3cret"), std::string::npos) << "the text never reaches the tree";
}

// A one-line field being edited: what a paste and typing leave in it.
class FieldEditing : public Widgets {
protected:
    // Refreshes `field` along with drawing it. edit() clicks at that rectangle, so at least one
    // frame has to come before the click.
    void draw(GuiContext& c) { field = text_field(c, text, "Folder", false, 52, 18); }
    void run(int n = 1)
    {
        for (int i = 0; i < n; ++i)
            frame([this](GuiContext& c) { draw(c); });
    }
    // Clicks into the field holding `initial`, the cursor at the end.
    void edit(std::string initial)
    {
        // Set while the field is not being edited: an active ImGui text input works on its own
        // copy and would not take up a change made here.
        text = std::move(initial);
        run(3);
        gui.click({ field.min.x + 40, (field.min.y + field.max.y) / 2 });
        run(2);
        // The click puts the cursor wherever 40 px falls in the text; End makes the position the
        // same for every initial text.
        gui.tap_key(ImGuiKey_End);
        run(2);
    }
    // Ctrl and the key in frames of their own: the chord as slow hands type it.
    void chord(ImGuiKey key)
    {
        gui.key(ImGuiMod_Ctrl, true);
        run();
        gui.tap_key(key);
        run(2);
        gui.key(ImGuiMod_Ctrl, false);
        run(2);
    }
    // An empty optional is a clipboard that cannot be read, as opposed to one that holds an empty
    // string. The clipboard is set first because the chord reads it.
    void paste(std::optional<std::string> clipboard)
    {
        gui.set_clipboard(std::move(clipboard));
        chord(ImGuiKey_V);
    }

    std::string text;
    Response field;
};

// Pasted over the whole text: line breaks at either end go and one or more
// inside become one space, a tab is a space, other control characters go; a
// paste that leaves nothing (or a clipboard that cannot be read) changes
// nothing.
TEST_F(FieldEditing, APasteKeepsItsTextOnOneLine)
{
    struct Case {
        const char* name;
        std::optional<std::string> clipboard;
        std::string expected;
    };
    // A \r\n pair counts as one break. The bytes C2 85, E2 80 A8 and E2 80 A9 are U+0085, U+2028
    // and U+2029, and an invalid byte becomes U+FFFD (EF BF BD). Some literals are split because a
    // hex escape would otherwise swallow a following "b" or "c" as another digit.
    const Case cases[] = {
        { "lines", "abc\ndef\r\nghi\rjkl", "abc def ghi jkl" },
        { "a path copied with its line", "\r\n/home/ann/clap\r\n", "/home/ann/clap" },
        { "empty lines between", "a\n\n\r\nb", "a b" },
        { "tab", "a\tb", "a b" },
        { "control characters",
            "a\x01\x1b\x7f"
            "b\xC2\x9B"
            "c",
            "abc" },
        { "Unicode line breaks",
            "a\xC2\x85"
            "b\xE2\x80\xA8"
            "c\xE2\x80\xA9",
            "a b c" },
        { "invalid UTF-8", "x\xFFy", "x\xEF\xBF\xBDy" },
        { "nothing left", "\r\n\x01", "/home/ann" },
        { "empty clipboard", "", "/home/ann" },
        { "unreadable clipboard", std::nullopt, "/home/ann" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        edit("/home/ann");
        // Selects everything, so a paste replaces the old path. Where nothing is left to paste,
        // the selected text must survive instead of being deleted.
        chord(ImGuiKey_A);
        paste(c.clipboard);
        EXPECT_EQ(text, c.expected);
        gui.tap_key(ImGuiKey_Escape);  // out of the field, which takes the next text afresh
        run(2);
    }
}

// A paste is cut to what the field can still hold, on a whole character;
// over a selection, the selection makes room.
TEST_F(FieldEditing, APasteIsCutAtTheFieldsLimitOnAWholeCharacter)
{
    std::string e_acute;
    // 524288 characters of two bytes each make 1048576 bytes, more than the field can take in
    // after "abc".
    for (int i = 0; i < 1 << 19; ++i)
        e_acute += "\xC3\xA9";
    edit("abc");
    paste(e_acute);
    ASSERT_LE(text.size(), text_field_limit);
    // With 3 bytes taken and 2 for each character, the length is always odd. An even limit is
    // therefore missed by one byte, while an odd one is met exactly.
    EXPECT_GE(text.size(), text_field_limit - 1) << "filled up to the limit";
    EXPECT_EQ(text.substr(0, 3), "abc");
    EXPECT_EQ((text.size() - 3) % 2, 0u) << "no character cut in two";
    EXPECT_EQ(text.substr(text.size() - 2), "\xC3\xA9");

    chord(ImGuiKey_A);
    // With everything selected, the whole limit is free again, and one-byte characters fill it to
    // the last byte.
    paste(std::string(1 << 20, 'x'));
    EXPECT_EQ(text, std::string(text_field_limit, 'x'));
}

TEST_F(FieldEditing, TypingStopsAtTheFieldsLimit)
{
    // One byte short of the limit: "x" takes the last place, and "yz" must then leave the text
    // unchanged.
    edit(std::string(text_field_limit - 1, 'a'));
    gui.type_text("x");
    run(2);
    gui.type_text("yz");
    run(2);
    EXPECT_EQ(text, std::string(text_field_limit - 1, 'a') + "x");
}

TEST(Feedback, BarWidthSegmentAndPercentage)
{
    EXPECT_FLOAT_EQ(feedback_bar_width(100), 80);
    EXPECT_FLOAT_EQ(feedback_bar_width(500), 444);
    struct {
        float fraction;
        float end;
        // Fractions outside 0 to 1 are clamped: 1.7 ends at 1 and reads "100%", -0.2 ends at 0.
        // The percentage is rounded to a whole number, with 12.5 going down to the even 12 and
        // 13.5 up to 14.
        const char* percent;
    } determinate[] = { { 0.5f, 0.5f, "50%" }, { 1.7f, 1, "100%" }, { -0.2f, 0, "0%" }, { 0.125f, 0.125f, "12%" },
        { 0.135f, 0.135f, "14%" } };
    for (const auto& c : determinate) {
        // The time has no influence once a fraction is given: the segment starts at 0 and ends at
        // the clamped fraction.
        auto [start, end] = feedback_segment(c.fraction, 12.3);
        EXPECT_FLOAT_EQ(start, 0) << c.fraction;
        EXPECT_FLOAT_EQ(end, c.end) << c.fraction;
        EXPECT_EQ(percent_text(c.fraction), c.percent) << c.fraction;
    }
    EXPECT_EQ(percent_text(0.005f), "0%") << "a tie goes to the even number";
    EXPECT_EQ(percent_text(0.015f), "2%");

    // The values fit a sweep that repeats every 1.25: 0.5 / 1.25 = 0.4 is the start, and the
    // segment is 0.3 wide. At 1.2 the quotient 0.96 is held at 0.7 so that the end stays at 1, and
    // at 1.25 the sweep is back at 0.
    struct {
        double time;
        float start, end;
    } endless[] = { { 0.5, 0.4f, 0.7f }, { 1.2, 0.7f, 1.0f }, { 0, 0, 0.3f }, { 1.25, 0, 0.3f } };
    for (const auto& c : endless) {
        auto [start, end] = feedback_segment(std::nullopt, c.time);
        EXPECT_NEAR(start, c.start, 1e-5) << c.time;
        EXPECT_NEAR(end, c.end, 1e-5) << c.time;
    }
}

TEST(Feedback, PlaceholderOutlineIsDashedFromTheTopLeftCorner)
{
    // Four corners give four edges, the closing one from the last point to the first included: 4
    // times 40 is 160 px. Dashes of 4 and gaps of 3 repeat every 7 px.
    auto dashes = dashed_path({ { 0, 0 }, { 40, 0 }, { 40, 40 }, { 0, 40 } }, 4, 3);
    ASSERT_FALSE(dashes.empty());
    EXPECT_FLOAT_EQ(dashes[0].from.x, 0);
    EXPECT_FLOAT_EQ(dashes[0].to.x, 4);
    EXPECT_FLOAT_EQ(dashes[1].from.x, 7);
    // The top edge ends in a dash cut at the corner (35..39, then 42..) and
    // the dash that follows starts 2 px down the right edge.
    float drawn = 0;
    bool turns_the_corner = false;
    for (const auto& d : dashes) {
        // The sum also shows that dashes bend at corners. The one from 77 to 81 passes the corner
        // at 80; drawn straight from (40, 37) to (39, 40) it would measure about 3.16 instead of
        // 4, and the total would fall short.
        drawn += std::hypot(d.to.x - d.from.x, d.to.y - d.from.y);
        if (d.from.x == 40 && d.from.y == 2) turns_the_corner = true;
    }
    EXPECT_TRUE(turns_the_corner);
    // 160 px of path: 22 whole periods of 7 and 6 px of a dash.
    EXPECT_NEAR(drawn, 22 * 4 + 4, 1e-3);
}

TEST_F(Widgets, PlaceholderShowsTheSquareTitleAndMessageEvenWhenTheMessageIsEmpty)
{
    FrameOutput out = frame([](GuiContext& c) { empty_placeholder(c, "Nothing to show", ""); });
    EXPECT_TRUE(any_triangle(out, rgb(0x8D9AA0))) << "the dashed square";
    const AccessNode* title = out.node("Nothing to show");
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->role, AccessRole::Label);
    // The leading 24 is the panel's margin; with the rest the title starts at 96.
    EXPECT_FLOAT_EQ(title->min.y, 24 + 16 + 40 + 8 + 8) << "space, square, spacing, space";
    EXPECT_NEAR((title->min.x + title->max.x) / 2, 640, 0.5) << "centred";
    EXPECT_NE(out.node(""), nullptr) << "the empty message is still a label";
}

TEST_F(Widgets, TextIsCutToItsLinesWithAnEllipsisAndWordsSplitOnUnicodeSpace)
{
    gui.frame([](GuiContext&) {});  // the fonts are baked in the first frame
    FontChoice font = gui.context().font(family_heading, 24);
    const std::string name = "Oak Bass Stationery Box Set";
    float one_word = widest_word_width(gui.context(), "Stationery", font);
    EXPECT_GT(one_word, 0);
    // The widest word decides, wherever it stands in the text: here it is the third of five.
    EXPECT_FLOAT_EQ(widest_word_width(gui.context(), name, font), widest_word_width(gui.context(), "Stationery", font));
    EXPECT_FLOAT_EQ(widest_word_width(gui.context(), "Bass\xE3\x80\x80Stationery", font), one_word)
        << "an ideographic space separates words";

    // Room for one and a half times the longest word on two lines is too little for the whole
    // name, so the second line has to be cut. The width check below includes the ellipsis.
    Galley two = text_galley(gui.context(), name, font, one_word * 1.5f, 2);
    ASSERT_EQ(two.lines.size(), 2u);
    EXPECT_TRUE(two.lines[1].ends_with("\xE2\x80\xA6")) << two.lines[1];
    EXPECT_LE(two.size.x, one_word * 1.5f + 0.01f);
    Galley whole = text_galley(gui.context(), name, font, 10000, 2);
    ASSERT_EQ(whole.lines.size(), 1u);
    EXPECT_EQ(whole.lines[0], name);
    // Empty text still takes up one line of 24 px, the font size, so a layout does not collapse
    // around it.
    Galley empty = text_galley(gui.context(), "", font, 100, 2);
    EXPECT_EQ(empty.lines.size(), 1u) << "at least one line";
    EXPECT_FLOAT_EQ(empty.size.y, 24);
}

// Lines break at blanks: a version number, a file name or a sentence's end
// stays whole; a word longer than the line breaks where the line is full.
// The monospace face makes every width a count of characters.
TEST_F(Widgets, TextWrapsAtBlanksAndNeverInsideAWordThatFits)
{
    gui.frame([](GuiContext&) {});  // the fonts are baked in the first frame
    FontChoice mono = gui.context().font(family_monospace, 13);
    float column = text_size(mono, "0").x;
    ASSERT_GT(column, 0);
    // A precondition for all cases below: widths can be given as character counts only if a wide,
    // a narrow and a punctuation character measure the same.
    ASSERT_FLOAT_EQ(text_size(mono, "W.i").x, 3 * column) << "not a monospace face";
    struct Case {
        std::string text;
        int columns;
        std::vector<std::string> lines;
    };
    // "3.0.0 is" fills its 8 columns exactly and stays together. Hyphens are no break points: the
    // setup file name is cut after 12 characters. An overlong word starts on a line of its own, as
    // after "Copy to", and blanks at a break are dropped. "Café" counts as 4 columns despite its 5
    // bytes.
    const Case cases[] = {
        { "Installed Halvex Tape 3.0.0.", 24, { "Installed Halvex Tape", "3.0.0." } },
        { "Width 3.0.0 is shown", 8, { "Width", "3.0.0 is", "shown" } },
        { "Uninstalled Drift 1.5.0. Its files were deleted.", 26,
            { "Uninstalled Drift 1.5.0.", "Its files were deleted." } },
        { "halvex-manager-1.0.6-setup.exe", 12, { "halvex-manag", "er-1.0.6-set", "up.exe" } },
        { "Copy to C:/staging/halvex-manager-update-17.exe failed", 20,
            { "Copy to", "C:/staging/halvex-ma", "nager-update-17.exe", "failed" } },
        { "exactly five", 5, { "exact", "ly", "five" } },
        { "alpha   beta", 7, { "alpha", "beta" } },
        { "one\ntwo three", 20, { "one", "two three" } },
        { "Caf\xC3\xA9 1.2.3", 6, { "Caf\xC3\xA9", "1.2.3" } },
        { "3.0.0", 80, { "3.0.0" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text + " in " + std::to_string(c.columns) + " columns");
        // The extra half column keeps rounding from pushing out the last character that should
        // fit, yet is too narrow for another one. Ten lines are more than any case needs, so
        // nothing is cut with an ellipsis.
        Galley g = text_galley(gui.context(), c.text, mono, column * (static_cast<float>(c.columns) + 0.5f), 10);
        EXPECT_EQ(g.lines, c.lines);
    }
}

TEST_F(Widgets, CutLineLosesOnlyTheCharactersThatDoNotFit)
{
    gui.frame([](GuiContext&) {});  // the fonts are baked in the first frame
    FontChoice font = gui.context().font(family_proportional, 24);
    const std::string kept = "Caf\xC3\xA9", ellipsis = "\xE2\x80\xA6";
    // Room for "Café…" but not for "Cafés…": only the "s" goes.
    float room = text_size(font, kept + ellipsis).x + 0.5f;
    // These two preconditions pin down the case: "Cafés" alone fits, but not with the ellipsis
    // after it. The cut therefore has to reserve room for the ellipsis and then drop a single
    // character.
    ASSERT_GT(text_size(font, kept + "s" + ellipsis).x, room);
    ASSERT_LE(text_size(font, kept + "s").x, room);
    Galley cut = text_galley(gui.context(), kept + "s Reverb", font, room, 1);
    ASSERT_EQ(cut.lines.size(), 1u);
    // The two-byte "é" is kept whole, and no more than the "s" is lost from the first word.
    EXPECT_EQ(cut.lines[0], kept + ellipsis);
}

}  // namespace
}  // namespace halvex::ui
