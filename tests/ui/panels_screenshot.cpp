// The sign-in page, the versions window and the notice in the real window
// under an X server (the Windows build under Wine): one screenshot of each
// scene, kept next to the test program, with pixel checks at the places the
// accessibility list gives.

#include "support/gui_showcase.hpp"
#include "ui/app.hpp"
#include "ui/look/felt.hpp"
#include "ui/look/logos.hpp"
#include "ui/panels/list_fixtures.hpp"
#include "ui/panels/login/login.hpp"
#include "ui/panels/versions/versions.hpp"
#include "ui/shell/containers.hpp"
#include "ui/shell/image.hpp"
#include "ui/shell/native_shell.hpp"
#include "ui/widgets/feedback.hpp"

#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <iterator>

namespace halvex::ui {
namespace {

using namespace std::chrono_literals;

// One picture to take. The setup fills a fresh state, draws picks what is painted from it, and
// nodes is filled while the window runs, so that a test can look up in the picture where each
// widget was.
struct Scene {
    std::string shot;
    std::function<void(UiState&)> setup;
    enum class Draws { SignIn, Versions, SuccessNotice, ErrorNotice } draws = Draws::SignIn;
    std::vector<AccessNode> nodes;  // of the frame that was written
};

// A tester's window with 2.0 as the main copy: this gives the badge on the beta, the "Install" on
// its row and the "Keep 2.0 installed too" box that the pixel checks look for.
UiState versions_state()
{
    CatalogEntry row = test::product("Alpha Synth", OfferState::UpToDate,
        { test::release("Alpha Synth", "2.1-beta.1", "beta"), test::release("Alpha Synth", "2.0"),
            test::release("Alpha Synth", "1.5"), test::release("Alpha Synth", "1.0", "stable", false) });
    row.main_copy = test::installed(row, "2.0");
    // The row is copied into the state, so its key can still be read on the next line.
    UiState state = test::list_state({ row }, true);
    state.versions_key = row.key;
    return state;
}

// The tests pick their picture by its place in this list, 0 for the plain sign-in page up to 6 for
// the error notice. A scene put in between shifts the numbers given to shot().
std::vector<Scene> scenes()
{
    using D = Scene::Draws;
    return {
        { "signin-plain.png", [](UiState&) {}, D::SignIn, {} },
        { "signin-code.png",
            [](UiState& s) {
                s.sign_in_form.identifier_text = "ada@example.test";
                s.sign_in_form.password_text = "hunter2";
                // Sent as a real failed sign-in rather than by setting fields, so the code field
                // and the red message come from the event handling itself.
                apply_task_event(s,
                    events::SignInFailed { AppError::sign_in("mfa_required", "Enter the one-time code.") },
                    event_time_now());
            },
            D::SignIn, {} },
        { "signin-device-code.png",
            [](UiState& s) {
                // Here the state is set directly: a running website sign-in with a prompt makes
                // the page show the code and "Cancel" in place of the form.
                s.task.busy = TaskKind::WebsiteSignIn;
                s.sign_in_form.device_prompt = DeviceCodePrompt { "d", "WDJB-MJHT", "https://x", "", 600, 5 };
            },
            D::SignIn, {} },
        { "signin-locked.png",
            [](UiState& s) {
                // The same event with another error code, which locks the "Sign in" button instead
                // of adding a field.
                apply_task_event(s,
                    events::SignInFailed { AppError::sign_in("rate_limited", "Too many attempts. Wait a while.") },
                    event_time_now());
            },
            D::SignIn, {} },
        { "versions.png", [](UiState& s) { s = versions_state(); }, D::Versions, {} },
        { "notice-success.png", [](UiState&) {}, D::SuccessNotice, {} },
        { "notice-error.png", [](UiState&) {}, D::ErrorNotice, {} },
    };
}

// The shot frame has to stay below this number, or no scene would ever be written. Frames 4 and 5
// draw the same scene once more before the next one replaces it.
constexpr int frames_per_scene = 6;
constexpr int shot_frame = 3;  // fonts and images are in by then

// Plays the scenes one after another in the real window. It holds the list by reference, so the
// nodes it stores reach the tests; the list has to outlive the app.
class ScenesApp : public AppObject {
public:
    ScenesApp(GuiContext& context, std::vector<Scene>& list)
        : scenes_(list)
    {
        test::prepare_showcase(context);
    }

    void update(GuiContext& context) override
    {
        // Frame 27, for example, is 27 / 6 = scene 4 at its frame 3, the one where versions.png is
        // written.
        std::size_t index = static_cast<std::size_t>(frames_ / frames_per_scene);
        int in_scene = frames_ % frames_per_scene;
        ++frames_;
        // After the last scene, from frame 42 on with seven scenes, the window is asked to close,
        // which lets run_native return.
        if (index >= scenes_.size()) {
            context.send_viewport_command(command::Close {});
            return;
        }
        Scene& scene = scenes_[index];
        // Each scene starts from a new state, so a lockout or a device prompt does not carry over
        // into the next picture.
        if (in_scene == 0) {
            state_ = ui_state_new(std::nullopt);
            state_.logo_variant = 1;
            scene.setup(state_);
        }
        draw(context, scene);
        if (in_scene == shot_frame) {
            // The nodes are read in the same update that asks for the screenshot; taken from
            // another frame, their rectangles might not fit the pixels.
            scene.nodes = context.accessibility();
            context.send_viewport_command(command::Screenshot { scene.shot });
        }
        // The scenes advance by counting frames, so another one is asked for each time; no input
        // comes that would cause it.
        context.request_repaint();
    }

private:
    void draw(GuiContext& context, const Scene& scene)
    {
        ImDrawList* background = ImGui::GetBackgroundDrawList();
        ImVec2 screen = ImGui::GetIO().DisplaySize;
        background->AddRectFilled({ 0, 0 }, screen, rgb(0x090C0E));
        paint_felt_background(context, background, { 0, 0 }, screen);
        begin_top_panel(context, "##title", 48, {});
        end_panel();
        // Whatever the pages queue is dropped, so a scene keeps the state its setup gave it.
        std::vector<AppAction> actions;
        begin_central_panel(context, { std::nullopt, 0 });
        if (scene.draws == Scene::Draws::SignIn) sign_in_screen(context, state_, actions);
        end_panel();
        // The window and the notices lie over the page, so they are drawn after the central panel
        // has ended.
        if (scene.draws == Scene::Draws::Versions) versions_modal(context, state_, actions);
        if (scene.draws == Scene::Draws::SuccessNotice)
            show_notice(context, notice_success, "Installed Alpha Synth 2.0.");
        if (scene.draws == Scene::Draws::ErrorNotice)
            show_notice(context, notice_error, "The download did not match its published checksum.");
    }

    std::vector<Scene>& scenes_;
    UiState state_ = ui_state_new(std::nullopt);
    int frames_ = 0;
};

// A decoded picture with the nodes of its frame. The image is its own, but nodes points into the
// suite's scene list and is valid only until that list is deleted.
struct Shot {
    RgbaImage image;
    const std::vector<AccessNode>* nodes;

    // The first node with the label wins, so "Install" in the versions window is the beta's row. A
    // missing label throws, which fails the test with the label in the message.
    const AccessNode& node(std::string_view label) const
    {
        for (const auto& n : *nodes)
            if (n.label == label) return n;
        throw std::runtime_error("no node " + std::string(label));
    }
    // Pixels within `tolerance` levels of the colour in the node's rectangle.
    int near(const AccessNode& n, std::uint32_t hex, int tolerance = 6, float grow = 0) const
    {
        int count = 0;
        // The colour is written as 0xRRGGBB: 0xEF4444 gives 239, 68 and 68.
        int r = hex >> 16 & 0xff, g = hex >> 8 & 0xff, b = hex & 0xff;
        // The rectangle is widened by grow on every side and then cut to the image, so a node at
        // the edge never reads outside the pixels.
        for (int y = std::max(0, int(n.min.y - grow)); y < std::min(image.height, int(n.max.y + grow)); ++y)
            for (int x = std::max(0, int(n.min.x - grow)); x < std::min(image.width, int(n.max.x + grow)); ++x) {
                const auto* p = &image.pixels[(static_cast<std::size_t>(y) * image.width + x) * 4];
                // Each channel is compared by itself and alpha is ignored: with a tolerance of 6,
                // a red of 0x16 accepts 16 to 28.
                if (std::abs(p[0] - r) <= tolerance && std::abs(p[1] - g) <= tolerance
                    && std::abs(p[2] - b) <= tolerance)
                    ++count;
            }
        return count;
    }
};

// The window runs once for the whole suite, and the tests then only read the pictures and nodes it
// left.
class Screens : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        list_ = new std::vector<Scene>(scenes());
        // Pictures of an earlier run are removed first, so that a scene that fails to write its
        // own is noticed in shot().
        for (const auto& s : *list_)
            std::remove(s.shot.c_str());
        // Returns only once the window has closed, so by then the app has gone through all the
        // scenes.
        auto result = run_native("Halvex Manager", main_window_options(),
            [&](CreationContext& c) { return std::make_unique<ScenesApp>(c.gui, *list_); });
        ASSERT_TRUE(result) << result.error().message;
    }
    static void TearDownTestSuite() { delete list_; }

    static Shot shot(std::size_t index)
    {
        const Scene& scene = (*list_)[index];
        std::ifstream in(scene.shot, std::ios::binary);
        std::vector<std::uint8_t> bytes { std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>() };
        auto image = decode_png(bytes);
        if (!image) throw std::runtime_error("no screenshot " + scene.shot);
        return { std::move(*image), &scene.nodes };
    }

    static std::vector<Scene>* list_;
};
std::vector<Scene>* Screens::list_ = nullptr;

TEST_F(Screens, SignInPage)
{
    Shot s = shot(0);
    EXPECT_EQ(s.image.width, 1280);
    const AccessNode& sign_in = s.node("Sign in");
    // At least 80% of a band 70 pixels high across the button has to be the fill: 22400 pixels for
    // a button 400 wide.
    EXPECT_GT(s.near(sign_in, 0xD3D4CA), 0.8 * (sign_in.max.x - sign_in.min.x) * 70) << "the primary fill";
    EXPECT_GT(s.near(s.node("Sign in with browser"), 0x161C20), 1000) << "the secondary fill";
    EXPECT_GT(s.near(s.node("Halvex Software"), 0xFFFFFF, 40), 1000) << "the wordmark";
    // Nothing has failed yet, so the field shows no red.
    EXPECT_EQ(s.near(s.node("Username or email"), 0xEF4444, 30), 0);
}

TEST_F(Screens, SignInPageWithTheCodeField)
{
    Shot s = shot(1);
    const AccessNode& code = s.node("One-time code");
    EXPECT_GT(code.min.y, s.node("Password").max.y);
    // Thin letters are mostly blended edges, hence the wide tolerance and the low count.
    EXPECT_GT(s.near(s.node("Enter the one-time code."), 0xEF4444, 30), 20) << "the message in red";
    EXPECT_GT(s.near(code, 0x8D9AA0, 30), 20) << "the hint";
}

TEST_F(Screens, SignInPageWithADeviceCode)
{
    Shot s = shot(2);
    const AccessNode& code = s.node("WDJB-MJHT");
    EXPECT_GT(s.near(code, 0x161C20), 200) << "the box";
    EXPECT_GT(s.near(code, 0xD3D4CA, 10), 50) << "its border";
    EXPECT_GT(s.near(code, 0xF2F4EE, 40), 30) << "the code";
    EXPECT_GT(s.near(s.node("Cancel"), 0x161C20), 1000);
    // The form has given way to the code, so its button must not be listed either.
    for (const auto& n : *s.nodes)
        EXPECT_NE(n.label, "Sign in");
}

TEST_F(Screens, SignInPageLockedOut)
{
    Shot s = shot(3);
    const AccessNode& sign_in = s.node("Sign in");
    EXPECT_FALSE(sign_in.enabled);
    EXPECT_LT(s.near(sign_in, 0xD3D4CA, 10), 10) << "no primary fill while locked";
    EXPECT_GT(s.near(s.node("Too many attempts. Wait a while."), 0xEF4444, 30), 20);
}

TEST_F(Screens, VersionsWindow)
{
    Shot s = shot(4);
    const AccessNode& heading = s.node("Alpha Synth");
    // The dialog's fill just inside its margin; the backdrop darkens the rest.
    AccessNode inside { 0, AccessRole::Label, "", { heading.min.x - 20, heading.min.y - 20 },
        { heading.min.x - 4, heading.min.y - 4 } };
    // The patch is 16 by 16, so more than 200 of its 256 pixels must match. The tolerance is small
    // because the other dark colours lie only a few levels away.
    EXPECT_GT(s.near(inside, 0x0F1417, 2), 200);
    // Only the rectangle of a node made by hand matters here; near() reads nothing else of it.
    AccessNode corner { 0, AccessRole::Label, "", { 1200, 720 }, { 1270, 790 } };
    EXPECT_EQ(s.near(corner, 0x0F1417, 1), 0);
    EXPECT_GT(s.near(s.node("BETA"), 0x2A3033, 4), 50) << "the beta badge";
    EXPECT_GT(s.near(s.node("Install"), 0xD3D4CA), 1000);
    EXPECT_TRUE(s.node("Keep 2.0 installed too").checked.has_value());
}

TEST_F(Screens, NoticeTones)
{
    // The numbers are the places of the two notices in the scene list.
    for (auto [index, text, border] : { std::tuple { 5, "Installed Alpha Synth 2.0.", 0x22C55E },
             std::tuple { 6, "The download did not match its published checksum.", 0xEF4444 } }) {
        Shot s = shot(static_cast<std::size_t>(index));
        const AccessNode& label = s.node(text);
        EXPECT_NEAR(label.min.y, 56 + 12 + 9, 0.5) << "on the centre line of the 32 high Close";
        // The rectangle is only that of the text, so it is widened by 12 to take in the fill
        // around it, and by 24 below to reach the coloured border.
        EXPECT_GT(s.near(label, 0x161C20, 3, 12), 2000) << text;
        EXPECT_GT(s.near(label, border, 12, 24), 100) << text;
        EXPECT_GT(s.near(s.node("Close"), 0xF2F4EE, 60), 20) << text;
    }
}

}  // namespace
}  // namespace halvex::ui
