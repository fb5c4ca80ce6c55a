// The release list in the real window under an X server (the Windows build
// under Wine): screenshots of 1, 3 and 12 products and of compact rows, kept
// in the build tree under "screenshots", with a few pixel checks.

#include "panels/list_fixtures.hpp"
#include "support/gui_showcase.hpp"
#include "ui/look/felt.hpp"
#include "ui/look/logos.hpp"
#include "ui/panels/list/list_screen.hpp"
#include "ui/shell/containers.hpp"
#include "ui/shell/image.hpp"
#include "ui/shell/native_shell.hpp"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>

namespace halvex::ui {
namespace {

// Draws the list the way the application's frame does, takes the
// screenshot in the third frame and keeps that frame's accessibility tree.
class ListApp : public AppObject {
public:
    // The tree is held by reference and written during the third frame, so the caller's vector
    // must outlive the app.
    ListApp(GuiContext& context, UiState state, std::string shot, std::vector<AccessNode>& tree)
        : state_(std::move(state))
        , shot_(std::move(shot))
        , tree_(tree)
    {
        test::prepare_showcase(context);
    }

    void update(GuiContext& context) override
    {
        ++frames_;
        ImDrawList* background = ImGui::GetBackgroundDrawList();
        ImVec2 screen = ImGui::GetIO().DisplaySize;
        background->AddRectFilled({ 0, 0 }, screen, rgb(0x090C0E));
        paint_felt_background(context, background, { 0, 0 }, screen);
        begin_top_panel(context, "##title", 48, {});
        // At y 47.5 a line one pixel thick covers the last pixel row of the 48 high title bar.
        ImGui::GetWindowDrawList()->AddLine({ 0, 47.5f }, { screen.x, 47.5f }, rgb(0x232B30));
        end_panel();
        begin_central_panel(context, { std::nullopt, 24 });
        release_list_screen(context, state_);
        end_panel();
        // The tree is copied after the list was drawn, in the same frame that asks for the
        // screenshot, so node rectangles can be used as pixel positions in the image. Closing
        // waits for the next frame.
        if (frames_ == 3) {
            context.send_viewport_command(command::Screenshot { shot_ });
            tree_ = context.accessibility();
        }
        if (frames_ == 4) context.send_viewport_command(command::Close {});
        // Asked for in every frame, since without input nothing else would bring the count to 3
        // and 4.
        context.request_repaint();
    }

private:
    UiState state_;
    std::string shot_;
    std::vector<AccessNode>& tree_;
    int frames_ = 0;
};

// The decoded screenshot together with the accessibility nodes of the frame it shows. Tests look
// up a node by label and sample the image relative to its rectangle.
struct Shot {
    RgbaImage image;
    std::vector<AccessNode> tree;

    const AccessNode& node(std::string_view label) const
    {
        for (const auto& n : tree)
            if (n.label == label) return n;
        // A missing label fails the test but still returns a reference, to an empty static node,
        // so the caller can run on to its other checks.
        ADD_FAILURE() << "no node " << label;
        static AccessNode none;
        return none;
    }
    // Whether the pixel is within 3 levels of the colour on every channel.
    bool near(float x, float y, std::uint32_t hex) const
    {
        // Fractions are cut off, so a point picks the pixel that contains it. The point has to lie
        // inside the image.
        auto px = static_cast<std::size_t>(x), py = static_cast<std::size_t>(y);
        const auto* p = &image.pixels[(py * image.width + px) * 4];
        // Splits 0xRRGGBB into channels: 0x342A15 becomes 52, 42, 21. Alpha is not compared.
        int want[]
            = { static_cast<int>(hex >> 16 & 0xff), static_cast<int>(hex >> 8 & 0xff), static_cast<int>(hex & 0xff) };
        for (int i = 0; i < 3; ++i)
            if (std::abs(p[i] - want[i]) > 3) {
                ADD_FAILURE() << "pixel (" << px << ", " << py << ") is " << int(p[0]) << "," << int(p[1]) << ","
                              << int(p[2]) << ", not #" << std::hex << hex;
                return false;
            }
        return true;
    }
};

// Runs the real window once for one state and returns what it showed, or nothing after recording a
// failure. A wrong image size is recorded too, but the shot is still returned.
std::optional<Shot> take_shot(const std::string& name, UiState state, ImVec2 size = { 1280, 800 })
{
    std::filesystem::create_directories("screenshots");
    std::string path = "screenshots/" + name + ".png";
    // A file left by an earlier run would otherwise pass for this run's screenshot.
    std::filesystem::remove(path);
    WindowOptions o;
    o.title = "Halvex Manager";
    o.app_id = "halvex-manager";
    o.icon = window_icon();
    o.decorated = false;
    o.inner_size = size;
    Shot shot;
    auto result = run_native("Halvex Manager", o,
        [&](CreationContext& c) { return std::make_unique<ListApp>(c.gui, std::move(state), path, shot.tree); });
    if (!result) {
        ADD_FAILURE() << result.error().message;
        return std::nullopt;
    }
    std::ifstream in(path, std::ios::binary);
    std::vector<std::uint8_t> bytes { std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>() };
    auto image = decode_png(bytes);
    // A file that was never written reads as no bytes, so it ends up here as well.
    if (!image) {
        ADD_FAILURE() << "no screenshot at " << path;
        return std::nullopt;
    }
    EXPECT_EQ(image->width, static_cast<int>(size.x));
    EXPECT_EQ(image->height, static_cast<int>(size.y));
    shot.image = std::move(*image);
    return shot;
}

// A point in the card's inset, left of the product name.
ImVec2 card_fill_point(const AccessNode& name)
{
    return { name.min.x - 6, name.min.y + 2 };
}

TEST(ListWindow, OneProduct)
{
    auto shot = take_shot("list-1", test::list_state(test::products(1)));
    ASSERT_TRUE(shot);
    // The pointer may rest over the single card in the middle of the screen.
    ImVec2 p = card_fill_point(shot->node("Alpha Synth"));
    const auto* px
        = &shot->image.pixels[(static_cast<std::size_t>(p.y) * shot->image.width + static_cast<std::size_t>(p.x)) * 4];
    EXPECT_TRUE(px[0] == 0x0F || px[0] == 0x16) << int(px[0]);
    const AccessNode& button = shot->node("Install Alpha Synth");
    EXPECT_FLOAT_EQ(button.max.x - button.min.x + 1 + 158 * 0.28f + 1, 266) << "a quarter of the column";
}

TEST(ListWindow, ThreeProductsWithABetaBadgeAndAnUpdate)
{
    auto rows = test::products(2);
    // Added by hand because the rows from products() carry only stable releases, and the badge
    // needs a beta one.
    rows.push_back(
        test::product("Copper Delay", OfferState::Install, { test::release("Copper Delay", "2.0-b1", "beta") }));
    auto shot = take_shot("list-3", test::list_state(rows, true));
    ASSERT_TRUE(shot);
    EXPECT_TRUE(shot->near(
        card_fill_point(shot->node("Alpha Synth")).x, card_fill_point(shot->node("Alpha Synth")).y, 0x0F1417));
    const AccessNode& badge = shot->node("beta release");
    EXPECT_TRUE(shot->near(badge.min.x + 3, (badge.min.y + badge.max.y) / 2, 0x342A15)) << "the beta badge";
    // Brass Choir is the second generated row, which makes it the one with an update.
    const AccessNode& more = shot->node("More actions for Brass Choir");
    EXPECT_TRUE(shot->near(more.min.x + 3, more.min.y + 3, 0xD3D4CA)) << "the light strip of an update";
}

TEST(ListWindow, ANameInLettersBeyondLatinIsDrawnWithTheFontsGlyphs)
{
    // ș Ж Ω Ạ: Manrope holds them all, Space Grotesk (the names' font) not Ж.
    const std::string name = "\u0218tefan \u0416ar \u03A9mega \u1EA0";
    auto rows = test::products(1);
    rows.push_back(test::product(name, OfferState::Install, { test::release(name, "1.0.0", "stable") }));
    auto shot = take_shot("list-letters", test::list_state(rows));
    ASSERT_TRUE(shot);
    const AccessNode& label = shot->node(name);
    // The name shows as light letters of the size of its Latin neighbour.
    int light = 0;
    for (int y = static_cast<int>(label.min.y); y < static_cast<int>(label.max.y); ++y)
        for (int x = static_cast<int>(label.min.x); x < static_cast<int>(label.max.x); ++x) {
            const auto* p = &shot->image.pixels[(static_cast<std::size_t>(y) * shot->image.width + x) * 4];
            light += p[0] > 0xC0 && p[1] > 0xC0 && p[2] > 0xC0;
        }
    EXPECT_GT(light, 100) << "no letters drawn";
}

TEST(ListWindow, TwelveProducts)
{
    auto shot = take_shot("list-12", test::list_state(test::products(12)));
    ASSERT_TRUE(shot);
    int cards = 0;
    // These rows are all stable, so no badge adds a label and the labels stand for the product
    // names. A name whose sample point shows neither fill is left out of the count.
    for (const auto& n : shot->tree)
        if (n.role == AccessRole::Label) {
            ImVec2 p = card_fill_point(n);
            const auto* px
                = &shot->image
                       .pixels[(static_cast<std::size_t>(p.y) * shot->image.width + static_cast<std::size_t>(p.x)) * 4];
            if ((px[0] == 0x0F && px[1] == 0x14 && px[2] == 0x17) || (px[0] == 0x16 && px[1] == 0x1C && px[2] == 0x20))
                ++cards;
        }
    EXPECT_EQ(cards, 12) << "every card shows its fill";
}

TEST(ListWindow, CompactRowsInTheSmallestWindow)
{
    // A 960 x 600 window leaves the list 864 x 504. Cards would be (504 - 3 * 24) / 4 = 108 high,
    // under their minimum of 112, so the rows turn compact.
    auto shot = take_shot("list-compact-12", test::list_state(test::products(12)), { 960, 600 });
    ASSERT_TRUE(shot);
    const AccessNode& install = shot->node("Install Alpha Synth");
    EXPECT_FLOAT_EQ(install.max.y - install.min.y, 34);
    EXPECT_TRUE(shot->near(install.min.x + 4, (install.min.y + install.max.y) / 2, 0x20282D))
        << "the compact Install fill";
    const AccessNode& name = shot->node("Alpha Synth");
    EXPECT_TRUE(shot->near(name.min.x - 8, (name.min.y + name.max.y) / 2, 0x0F1417));
}

// Signed in while the website could not be reached: the Manager's card shows
// its name and nothing in its strip, and the list says it could not be loaded.
TEST(ListWindow, TheManagerWithoutAList)
{
    UiState state = ui_state_new(std::nullopt);
    state.signed_in = true;
    rebuild_rows(state);
    auto shot = take_shot("list-manager-unknown", std::move(state));
    ASSERT_TRUE(shot);
    const AccessNode& name = shot->node("Halvex Manager");
    const AccessNode& message = shot->node("The plugin list could not be loaded. Settings has the details.");
    for (const auto& n : shot->tree)
        EXPECT_NE(n.role, AccessRole::Button) << n.label;
    // Between the name and the message: the card's fill, its outline and the
    // background, nothing as light as a button's text.
    int light = 0;
    for (int y = static_cast<int>(name.max.y) + 6; y < static_cast<int>(message.min.y) - 6; ++y)
        for (int x = static_cast<int>(name.min.x) - 10; x < static_cast<int>(name.min.x) + 240; ++x) {
            const auto* p = &shot->image.pixels[(static_cast<std::size_t>(y) * shot->image.width + x) * 4];
            light += p[0] > 0x70 && p[1] > 0x70 && p[2] > 0x70;
        }
    EXPECT_EQ(light, 0);
}

// The Manager's own update once its installer runs: its card shows the
// running label and the endless bar in place of its button.
TEST(ListWindow, TheManagersUpdateWhileItsInstallerRuns)
{
    UiState state = test::list_state({ test::manager_row(OfferState::Update), test::products(1)[0] });
    state.task.busy = TaskKind::Operation;
    state.task.running_operation = RunningOperation { "halvex-manager", OperationKind::Update };
    apply_task_event(state, events::Progress { true, 1000, 1000 }, event_time_now());
    apply_task_event(state, events::InstallerRunning {}, event_time_now());
    auto shot = take_shot("list-manager-installer", std::move(state));
    ASSERT_TRUE(shot);
    const AccessNode* bar = nullptr;
    for (const auto& n : shot->tree)
        if (n.role == AccessRole::ProgressBar) bar = &n;
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->label, "") << "no share while the installer runs";
    // Somewhere along the bar its moving segment shows in the light fill.
    int y = static_cast<int>((bar->min.y + bar->max.y) / 2), lit = 0;
    for (int x = static_cast<int>(bar->min.x) + 2; x < static_cast<int>(bar->max.x) - 2; ++x) {
        const auto* p = &shot->image.pixels[(static_cast<std::size_t>(y) * shot->image.width + x) * 4];
        lit += p[0] == 0xD3 && p[1] == 0xD4 && p[2] == 0xCA;
    }
    EXPECT_GT(lit, 0);
}

}  // namespace
}  // namespace halvex::ui
