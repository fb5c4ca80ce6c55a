// Each dialog and the settings window (with a few log lines) in the real
// window under an X server: a screenshot of each is kept as a test artefact
// in the working folder, and a few pixels are checked.

#include "support/gui_showcase.hpp"
#include "support/screenshot.hpp"
#include "ui/look/logos.hpp"
#include "ui/panels/dialogs/operation_dialogs.hpp"
#include "ui/panels/settings/settings_window.hpp"
#include "ui/shell/containers.hpp"
#include "ui/shell/image.hpp"
#include "ui/shell/native_shell.hpp"

#include <fstream>
#include <gtest/gtest.h>
#include <imgui_internal.h>
#include <iterator>
#include <utility>

namespace halvex::ui {
namespace {

using DrawDialog = std::function<void(GuiContext&, UiState&)>;

// The frame counter drives the whole run: the dialog's rectangle is recorded and the screenshot
// requested in frame 8, and the window is closed in frame 9. state_ and rect_ refer to the test's
// own variables, which must outlive the run; through rect_ the measured position gets back to the
// test.
class DialogApp : public AppObject {
public:
    DialogApp(
        GuiContext& context, std::string shot, std::string window_name, DrawDialog draw, UiState& state, ImRect& rect)
        : shot_(std::move(shot))
        , window_name_(std::move(window_name))
        , draw_(std::move(draw))
        , state_(state)
        , rect_(rect)
    {
        test::prepare_showcase(context);
    }

    void update(GuiContext& context) override
    {
        ++frames_;
        test::draw_showcase(context);
        draw_(context, state_);
        // The lookup follows draw_ because Dear ImGui knows a window only after its first Begin.
        // If the name matches nothing, rect_ keeps its zero size. The log is opened after the
        // first drawing, so that takes effect from the second frame.
        if (ImGuiWindow* w = ImGui::FindWindowByName(window_name_.c_str())) {
            if (frames_ == 8) rect_ = w->Rect();
            // The settings window's log is shown open.
            if (frames_ == 1) w->StateStorage.SetInt(w->GetID("Log"), 1);
        }
        // Asked for in the frame that measured the rectangle, so that picture and coordinates
        // describe the same layout.
        if (frames_ == 8) context.send_viewport_command(command::Screenshot { shot_ });
        if (frames_ == 9) context.send_viewport_command(command::Close {});
        // Keeps frames coming without input, as the counter has to reach 9 for the window to
        // close.
        context.request_repaint();
    }

private:
    std::string shot_, window_name_;
    DrawDialog draw_;
    UiState& state_;
    ImRect& rect_;
    int frames_ = 0;
};

using test::pixel;
using test::read_bytes;
using test::Rgb;

bool near(Rgb p, std::uint32_t hex, int tolerance)
{
    // The colour is 0xRRGGBB and the tolerance holds for each channel on its own: 0x39444A is 57,
    // 68, 74, so with a tolerance of 3 a red from 54 to 60 passes.
    return std::abs(p.r - int(hex >> 16 & 0xff)) <= tolerance && std::abs(p.g - int(hex >> 8 & 0xff)) <= tolerance
        && std::abs(p.b - int(hex & 0xff)) <= tolerance;
}

UiState sample_state()
{
    UiState s = ui_state_new(std::nullopt);
    s.settings_form.default_folders = default_folders();
    s.signed_in = true;
    s.settings_form.settings_open = true;
    s.settings.vst3_auto = false;
    s.settings_form.clap_folder_text = "/opt/audio/clap";
    s.log = { { "09:14:02", "Signed in as ann@example.test", LogLevel::Info },
        { "09:14:05", "Installed Alpha Synth 2.0", LogLevel::Success },
        { "09:20:41", "Download failed: the connection was reset", LogLevel::Error } };
    return s;
}

OperationRequest uninstall()
{
    OperationRequest q;
    q.entry.display_name = "Alpha Synth";
    q.entry.offered.version = "2.0";
    q.release.version = "1.5";
    q.kind = OperationKind::Uninstall;
    return q;
}

FoundInstallation found()
{
    FoundInstallation f;
    f.entry.display_name = "Dust Reverb";
    f.found.release.version = "3.1";
    FoundBundle b;
    b.path = "/usr/lib/clap/Dust Reverb.clap";
    f.found.bundles.push_back(b);
    return f;
}

// The file name serves both for writing the screenshot and for reading it back. The window name
// must be exactly the one the dialog passes to Dear ImGui, or its rectangle is never measured.
struct ShotCase {
    const char* file;
    const char* window;
    DrawDialog draw;
};

TEST(DialogScreens, EachDialogIsDrawnInItsFrameOverTheDarkenedWindow)
{
    ShotCase cases[] = {
        { "dialog-confirm.png", "##confirm-dialog", [](GuiContext& c, UiState&) { confirm_modal(c, uninstall()); } },
        { "dialog-host-open.png", "##host-open-dialog",
            [](GuiContext& c, UiState&) {
                host_open_modal(c, { "Copper Delay", "Copper Delay.clap is in use by another program." });
            } },
        { "dialog-manage-installation.png", "##manage-installation-dialog",
            [](GuiContext& c, UiState&) { manage_installation_modal(c, found(), true); } },
        { "dialog-settings.png", "##settings-dialog",
            [](GuiContext& c, UiState& s) { settings_modal(c, s, [](const auto&) { return std::nullopt; }); } },
    };
    for (auto& c : cases) {
        // A picture left by an earlier run would otherwise be decoded and checked when no new one
        // is written.
        std::remove(c.file);
        UiState state = sample_state();
        ImRect rect;
        WindowOptions o;
        o.title = "Halvex Manager";
        o.app_id = "halvex-manager";
        o.icon = window_icon();
        o.decorated = false;
        // The call returns after the app has closed its window, so the rectangle and the file are
        // read below only once the run is over.
        auto result = run_native("Halvex Manager", o, [&](CreationContext& cc) {
            return std::make_unique<DialogApp>(cc.gui, c.file, c.window, c.draw, state, rect);
        });
        ASSERT_TRUE(result) << result.error().message;
        auto image = decode_png(read_bytes(c.file));
        ASSERT_TRUE(image) << "no screenshot at " << c.file;
        // A rectangle still at its initial zero size means the dialog's window was not found by
        // name.
        ASSERT_GT(rect.GetWidth(), 100) << c.file;
        // Centred across the window.
        // Centred across the window (Wine may give it another size).
        EXPECT_NEAR((rect.Min.x + rect.Max.x) * 0.5f, static_cast<float>(image->width) * 0.5f, 1) << c.file;
        // Inside the margin: the dialog fill; the top border; the backdrop
        // darkens the felt beside the dialog (black at 100 over #090C0E).
        EXPECT_TRUE(near(pixel(*image, rect.Min.x + 16, rect.Min.y + 16), 0x0F1417, 1)) << c.file;
        // The 1 px border covers exactly the outermost row and column of the
        // dialog, at full strength; the fill starts right inside it.
        float middle_x = (rect.Min.x + rect.Max.x) * 0.5f, middle_y = (rect.Min.y + rect.Max.y) * 0.5f;
        // The middles of the top and left edges are sampled, well away from the corners.
        for (auto [x, y] : { std::pair { middle_x, rect.Min.y }, std::pair { rect.Min.x, middle_y } }) {
            Rgb border = pixel(*image, x, y);
            EXPECT_TRUE(near(border, 0x39444A, 3)) << c.file << ": " << border.r << "," << border.g << "," << border.b;
        }
        EXPECT_TRUE(near(pixel(*image, middle_x, rect.Min.y + 1), 0x0F1417, 2)) << c.file;
        EXPECT_TRUE(near(pixel(*image, rect.Min.x + 1, middle_y), 0x0F1417, 2)) << c.file;
        float bottom = static_cast<float>(image->height - 10);
        // Black at alpha 100 leaves 155/255 of the felt's 9, 12, 14, about 5, 7, 9. The sum may
        // not exceed the undarkened 35, and the wider tolerance of 6 leaves room for the felt's
        // fibres.
        Rgb outside = pixel(*image, 20, bottom);
        EXPECT_LE(outside.r + outside.g + outside.b, 0x09 + 0x0C + 0x0E) << c.file;
        EXPECT_TRUE(near(outside, 0x05070A, 6)) << c.file;
    }
}

}  // namespace
}  // namespace halvex::ui
