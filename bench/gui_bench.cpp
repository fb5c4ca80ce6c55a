// The window's start-up, idle and animation cost. Run by bench/run-gui, which
// times it from the outside: it prints "presented" once the first frame is on
// screen, then stays open for the asked number of seconds and closes.
//   gui_bench [--bare] [--spinner] SECONDS
// --bare opens the same shell with nothing installed and an empty frame: the
// peer that the full window is compared with. --spinner shows the full
// window with a turning spinner, as during a sign-in or a check.

#include "ui/look/felt.hpp"
#include "ui/look/fonts.hpp"
#include "ui/look/logos.hpp"
#include "ui/shell/containers.hpp"
#include "ui/shell/images.hpp"
#include "ui/shell/native_shell.hpp"
#include "ui/widgets/feedback.hpp"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

using namespace halvex::ui;

namespace {

class BenchApp : public AppObject {
public:
    BenchApp(GuiContext& context, bool bare, bool spinning, double seconds)
        : bare_(bare)
        , spinning_(spinning)
    {
        if (!bare_) {
            install_fonts_and_theme(context);
            felt_ = create_felt_texture(context);
            install_image_loaders(context);
        }
        closer_ = std::thread([handle = context.repaint_handle(), seconds, this] {
            std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
            done_ = true;
            handle->request_repaint();
        });
    }
    ~BenchApp() override { closer_.join(); }

    void update(GuiContext& context) override
    {
        if (!bare_) {
            ImVec2 screen = ImGui::GetIO().DisplaySize;
            ImGui::GetBackgroundDrawList()->AddRectFilled({ 0, 0 }, screen, rgb(0x090C0E));
            paint_felt_background(context, ImGui::GetBackgroundDrawList(), { 0, 0 }, screen);
            paint_image(
                context, ImGui::GetForegroundDrawList(), logo_icon_uri(0), { 624, 8 }, { 656, 40 }, rgb(0xF2F4EE));
            ImGui::GetForegroundDrawList()->AddText({ 24, 72 }, rgb(0xF2F4EE), "Halvex Manager");
        }
        ++frames_;
        if (spinning_) {
            ImGui::SetNextWindowPos({ 600, 380 });
            ImGui::Begin("##spinner", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoBackground);
            spinner(context, 32, rgb(0xF2F4EE));
            ImGui::End();
        }
        if (done_) {
            if (std::getenv("GUI_BENCH_FRAMES")) std::fprintf(stderr, "frames %d\n", frames_);
            context.send_viewport_command(command::Close {});
        }
    }

private:
    bool bare_, spinning_;
    int frames_ = 0;
    TextureHandle felt_;
    std::atomic<bool> done_ { false };
    std::thread closer_;
};

}  // namespace

int main(int argc, char** argv)
{
    bool bare = false, spinning = false;
    for (int i = 1; i + 1 < argc; ++i) {
        bare = bare || std::strcmp(argv[i], "--bare") == 0;
        spinning = spinning || std::strcmp(argv[i], "--spinner") == 0;
    }
    double seconds = argc > 1 ? std::atof(argv[argc - 1]) : 0;
    WindowOptions options { "Halvex Manager", "halvex-manager", window_icon(), { 1280, 800 }, { 960, 600 }, false };
    ShellHooks hooks { [] {
        std::printf("presented\n");
        std::fflush(stdout);
    } };
    auto result = run_native(
        "Halvex Manager", std::move(options),
        [&](CreationContext& c) { return std::make_unique<BenchApp>(c.gui, bare, spinning, seconds); }, hooks);
    if (!result) {
        std::fprintf(stderr, "Error: %s\n", result.error().message.c_str());
        return 1;
    }
    return 0;
}
