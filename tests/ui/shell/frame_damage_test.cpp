// What a frame changes against the one before, read from headless frames'
// draw lists: an animation gives a small box around itself, anything that
// changes the lists' make-up asks for the whole frame; and the clip
// rectangles that make the OpenGL backend scissor exactly a given box.

#include "support/headless_gui.hpp"
#include "ui/look/fonts.hpp"
#include "ui/shell/containers.hpp"
#include "ui/shell/frame_damage.hpp"
#include "ui/widgets/feedback.hpp"

#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <string>

namespace halvex::ui {
namespace {

using test::HeadlessGui;

// Fills in only the display's place, size and scale, with no draw lists. The size is given in
// pixels and stored in points, so size times scale leads back to it: 1280 pixels at scale 1.25 are
// 1024 points.
ImDrawData frame_of(ImVec2 pos, float scale, int width = 1280, int height = 800)
{
    ImDrawData d;
    d.DisplayPos = pos;
    d.DisplaySize = { static_cast<float>(width) / scale, static_cast<float>(height) / scale };
    d.FramebufferScale = { scale, scale };
    return d;
}

// Makes a clip rectangle for a box and sends it through the backend's arithmetic, which must
// return the very same box. One pixel lost would leave a stale edge on the screen, one too many
// would draw outside the box.
TEST(FrameDamage, AClipMadeForABoxScissorsExactlyThatBoxAtAnyScale)
{
    // Among them are single pixels in two opposite corners, the whole window and a strip one pixel
    // wide, where a rounding error of one pixel shows at once.
    const PixelBox boxes[] = { { 0, 0, 1, 1 }, { 3, 7, 50, 61 }, { 0, 0, 1280, 800 }, { 1279, 799, 1280, 800 },
        { 17, 5, 18, 300 }, { 600, 388, 633, 421 } };
    for (float scale : { 1.f, 1.25f, 1.5f, 1.75f, 2.f, 2.25f, 3.f }) {
        // Clip rectangles are relative to the display's origin, so a fractional and partly
        // negative origin checks that it is taken off and put back.
        for (ImVec2 pos : { ImVec2 { 0, 0 }, ImVec2 { 100.5f, -37.25f } }) {
            ImDrawData frame = frame_of(pos, scale);
            for (const PixelBox& box : boxes) {
                EXPECT_EQ(backend_scissor(frame, clip_for_scissor(frame, box)), box)
                    << "scale " << scale << " box " << box.x0 << "," << box.y0 << " " << box.x1 << "," << box.y1;
            }
            EXPECT_TRUE(backend_scissor(frame, clip_for_scissor(frame, {})).empty()) << "an empty box draws nothing";
        }
    }
}

// Traced for the first clip: the start 10.7 is cut to 10 and the width 49.5 to 49, so the right
// edge is 59 and not 60. Vertically, 100..150 from the top of 800 becomes 650..700 from the
// bottom.
TEST(FrameDamage, TheScissorOfAClipIsTheBackendsWithTheOriginAtTheBottom)
{
    ImDrawData frame = frame_of({ 0, 0 }, 1);
    // 10.7 .. 60.2 across: the backend cuts the start and the width.
    EXPECT_EQ(backend_scissor(frame, { 10.7f, 100, 60.2f, 150 }), (PixelBox { 10, 650, 59, 700 }));
    EXPECT_TRUE(backend_scissor(frame, { 50, 50, 50, 80 }).empty());
    // Top and bottom are swapped here; a negative height counts as empty, just as the zero width
    // above does.
    EXPECT_TRUE(backend_scissor(frame, { 50, 80, 60, 70 }).empty());
}

// Frames of the central panel with what `body` draws, each taken as the
// renderer takes it: the damage of the latest against the one before.
class Damage : public ::testing::Test {
protected:
    // Divides the window by the scale so that it measures 1280 x 800 pixels in every fixture. The
    // tests rely on this when they turn a distance from the top into one from the bottom with `800
    // - y`.
    explicit Damage(float scale = 1)
        : gui({ 1280 / scale, 800 / scale }, scale)
    {
        install_fonts_and_theme(gui.context());
    }

    // The result has three meanings: no value asks for the whole frame, an empty list means
    // nothing changed, and otherwise the boxes cover what did.
    std::optional<std::vector<PixelBox>> next(const std::function<void(GuiContext&)>& body)
    {
        gui.frame([&](GuiContext& c) {
            begin_central_panel(c, { std::nullopt, 24 });
            body(c);
            end_panel();
        });
        const ImDrawData& now = *ImGui::GetDrawData();
        // Comparing has to come before taking; the other way round the frame would be compared
        // with itself and never show damage.
        auto damage = frame_damage(before, now);
        before.take(now);
        return damage;
    }

    // Settles the first frames (fonts, navigation) on `body`.
    void settle(const std::function<void(GuiContext&)>& body)
    {
        // The damage of these frames is dropped, but each one still updates `before`, so the
        // test's next call sees only its own change.
        for (int i = 0; i < 3; ++i)
            next(body);
    }

    HeadlessGui gui;
    // Holds no frame until the first `next`, which is why that call asks for the whole frame.
    DrawSnapshot before;
};

void spinner_at(GuiContext& c, ImVec2 at)
{
    ImGui::SetCursorScreenPos(at);
    spinner(c, 32, IM_COL32_WHITE);
}

// Shared edges count as inside. An empty box within the outer one passes too, so tests that need
// real damage also check the area.
bool inside(const PixelBox& inner, const PixelBox& outer)
{
    return inner.x0 >= outer.x0 && inner.y0 >= outer.y0 && inner.x1 <= outer.x1 && inner.y1 <= outer.y1;
}

// Keeps apart the two results that are easily confused: no value for the first frame, and a value
// with no boxes for an unchanged one.
TEST_F(Damage, TheFirstFrameIsDrawnWholeAndAnUnchangedOneNotAtAll)
{
    auto label = [](GuiContext&) { ImGui::TextUnformatted("Halvex Manager"); };
    EXPECT_FALSE(next(label));
    settle(label);
    auto damage = next(label);
    ASSERT_TRUE(damage);
    EXPECT_TRUE(damage->empty());
}

TEST_F(Damage, ATurningSpinnerChangesABoxAroundItselfOnly)
{
    auto body = [](GuiContext& c) {
        ImGui::TextUnformatted("Checking for updates");
        spinner_at(c, { 600, 380 });
    };
    settle(body);
    auto damage = next(body);
    ASSERT_TRUE(damage);
    ASSERT_EQ(damage->size(), 1u);
    // The spinner's square, 380..412 from the top of the 800 high window.
    PixelBox square { 600, 800 - 412, 632, 800 - 380 };
    // With the vertical axis turned, the square is 600..632 by 388..420; four pixels on each side
    // leave room for smoothed edges and rounding.
    PixelBox near_square { square.x0 - 4, square.y0 - 4, square.x1 + 4, square.y1 + 4 };
    EXPECT_TRUE(inside(damage->front(), near_square));
    EXPECT_GT(damage->front().area(), 0);
}

TEST_F(Damage, TwoAnimationsFarApartGiveTwoBoxes)
{
    auto body = [](GuiContext& c) {
        spinner_at(c, { 40, 100 });
        spinner_at(c, { 1100, 700 });
    };
    settle(body);
    auto damage = next(body);
    ASSERT_TRUE(damage);
    ASSERT_EQ(damage->size(), 2u);
    long long area = (*damage)[0].area() + (*damage)[1].area();
    // Allows each spinner about 40 x 40 pixels, 3200 together. A single box around both would span
    // more than 1000 by 600 pixels.
    EXPECT_LT(area, 2 * 40 * 40);
}

TEST_F(Damage, AColourThatChangesRedrawsWhatItCovers)
{
    ImU32 colour = IM_COL32(0x20, 0x28, 0x2D, 255);
    // Captures `colour` by reference, so the assignment between two frames changes what the same
    // body draws. The corners stay put and just the vertex colours differ.
    auto body = [&](GuiContext&) { ImGui::GetWindowDrawList()->AddRectFilled({ 300, 200 }, { 400, 240 }, colour, 8); };
    settle(body);
    colour = IM_COL32(0xD3, 0xD4, 0xCA, 255);
    auto damage = next(body);
    ASSERT_TRUE(damage);
    ASSERT_EQ(damage->size(), 1u);
    PixelBox rect { 300, 800 - 240, 400, 800 - 200 };
    // Checked from both sides: the box must cover the whole rectangle, yet reach at most two
    // pixels beyond it.
    EXPECT_TRUE(inside(rect, damage->front()));
    EXPECT_TRUE(inside(damage->front(), { rect.x0 - 2, rect.y0 - 2, rect.x1 + 2, rect.y1 + 2 }));
}

TEST_F(Damage, AShapeThatMovesRedrawsWhereItWasAndWhereItIs)
{
    ImVec2 at { 300, 200 };
    auto body = [&](GuiContext&) {
        ImGui::GetWindowDrawList()->AddRectFilled(at, { at.x + 40, at.y + 40 }, IM_COL32_WHITE);
    };
    settle(body);
    at = { 500, 200 };
    auto damage = next(body);
    ASSERT_TRUE(damage);
    for (float x : { 300.f, 500.f }) {
        PixelBox shape { static_cast<int>(x), 800 - 240, static_cast<int>(x) + 40, 800 - 200 };
        // Either one box over both places or a box for each will do; what matters is that the old
        // place is redrawn too, or the shape would remain there.
        EXPECT_TRUE(std::any_of(damage->begin(), damage->end(), [&](const PixelBox& b) { return inside(shape, b); }))
            << "the shape at " << x << " is not redrawn";
    }
}

TEST_F(Damage, AChangeOfTheListsMakeUpAsksForTheWholeFrame)
{
    std::string text = "41%";
    float clip_right = 800;
    bool extra = false;
    auto body = [&](GuiContext&) {
        ImGui::TextUnformatted(text.c_str());
        // The square at 300..340 lies inside the clip at both widths, 800 and 700, so that case
        // changes no pixel and still has to ask for the whole frame.
        ImGui::PushClipRect({ 0, 0 }, { clip_right, 800 }, false);
        ImGui::GetWindowDrawList()->AddRectFilled({ 300, 300 }, { 340, 340 }, IM_COL32_WHITE);
        ImGui::PopClipRect();
        if (extra) ImGui::GetWindowDrawList()->AddRectFilled({ 500, 500 }, { 520, 520 }, IM_COL32_WHITE);
    };
    settle(body);
    text = "42%";  // as many glyphs: only vertices move
    auto same_make_up = next(body);
    ASSERT_TRUE(same_make_up);
    EXPECT_EQ(same_make_up->size(), 1u);

    struct Case {
        const char* what;
        std::function<void()> change;
    };
    // The changes add up, since none is undone: the clip case already runs with "100%". Each one
    // is therefore compared with a frame that differs in a single respect.
    const Case cases[] = {
        { "a longer text", [&] { text = "100%"; } },
        { "another clip rectangle", [&] { clip_right = 700; } },
        { "one more shape", [&] { extra = true; } },
    };
    for (const Case& c : cases) {
        c.change();
        EXPECT_FALSE(next(body)) << c.what;
        // The whole frame became the new snapshot, so an identical one after it can be compared
        // again.
        EXPECT_TRUE(next(body)) << "the frame after " << c.what << " compares again";
    }
}

// The rectangle covers 600,000 of 1,024,000 pixels, about 59 percent. Only its colour changes, so
// it is the area and not the lists' make-up that leads to the whole frame.
TEST_F(Damage, AChangeOverHalfTheWindowIsDrawnWhole)
{
    ImU32 colour = IM_COL32(1, 2, 3, 255);
    auto body = [&](GuiContext&) { ImGui::GetWindowDrawList()->AddRectFilled({ 0, 0 }, { 1000, 600 }, colour); };
    settle(body);
    colour = IM_COL32(4, 5, 6, 255);
    EXPECT_FALSE(next(body));
}

TEST_F(Damage, AnotherWindowSizeAsksForTheWholeFrame)
{
    auto body = [](GuiContext& c) { spinner_at(c, { 600, 380 }); };
    settle(body);
    // A copy of the frame `before` was just taken from, with the same lists; one point less in
    // width is the sole difference. It goes to `frame_damage` directly because `next` would draw a
    // frame of its own.
    ImDrawData resized = *ImGui::GetDrawData();
    resized.DisplaySize.x -= 1;
    EXPECT_FALSE(frame_damage(before, resized));
}

// The test framework builds fixtures without arguments, so another scale needs a class of its own.
class DamageScaled : public Damage {
protected:
    DamageScaled()
        : Damage(1.5f)
    {
    }
};

TEST_F(DamageScaled, BoxesAreInPhysicalPixels)
{
    auto body = [](GuiContext& c) { spinner_at(c, { 400, 250 }); };
    settle(body);
    auto damage = next(body);
    ASSERT_TRUE(damage);
    ASSERT_EQ(damage->size(), 1u);
    // 400..432 by 250..282 points are 600..648 by 375..423 pixels from the top.
    PixelBox square { 600, 800 - 423, 648, 800 - 375 };
    EXPECT_TRUE(inside(damage->front(), { square.x0 - 4, square.y0 - 4, square.x1 + 4, square.y1 + 4 }));
    EXPECT_GT(damage->front().area(), 32 * 32);  // larger than the square in points
}

}  // namespace
}  // namespace halvex::ui
