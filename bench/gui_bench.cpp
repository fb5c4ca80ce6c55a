// The window's start-up and idle cost. Run by bench/run-gui, which times it
// from the outside: it prints "presented" once the first frame is on screen,
// then stays open for the asked number of seconds and closes.
//   gui_bench [--bare] SECONDS
// --bare opens the same shell with nothing installed and an empty frame: the
// peer that the full window is compared with.

#include "ui/shell/containers.hpp"
#include "ui/look/felt.hpp"
#include "ui/look/fonts.hpp"
#include "ui/shell/images.hpp"
#include "ui/look/logos.hpp"
#include "ui/shell/native_shell.hpp"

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
    BenchApp(GuiContext& context, bool bare, double seconds)
        : bare_(bare)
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
        if (done_) context.send_viewport_command(command::Close {});
    }

private:
    bool bare_;
    TextureHandle felt_;
    std::atomic<bool> done_ { false };
    std::thread closer_;
};

}  // namespace

int main(int argc, char** argv)
{
    bool bare = argc > 1 && std::strcmp(argv[1], "--bare") == 0;
    double seconds = argc > 1 ? std::atof(argv[argc - 1]) : 0;
    WindowOptions options { "Halvex Manager", "halvex-manager", window_icon(), { 1280, 800 }, { 960, 600 }, false };
    ShellHooks hooks { [] {
        std::printf("presented\n");
        std::fflush(stdout);
    } };
    auto result = run_native(
        "Halvex Manager", std::move(options),
        [&](CreationContext& c) { return std::make_unique<BenchApp>(c.gui, bare, seconds); }, hooks);
    if (!result) {
        std::fprintf(stderr, "Error: %s\n", result.error().message.c_str());
        return 1;
    }
    return 0;
}
