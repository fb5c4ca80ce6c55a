#include "ui/shell/native_shell.hpp"

#include "platform/gui_window.hpp"
#include "ui/shell/access_tree.hpp"
#include "ui/shell/gl_renderer.hpp"
#include "ui/shell/images.hpp"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <imgui_internal.h>

namespace halvex::ui {
namespace {

using Clock = std::chrono::steady_clock;

// After input the toolkit needs a few more frames (hover delays, tooltips,
// releases trickled into later frames); it gets them at display rate.
constexpr auto settle_time = std::chrono::milliseconds(600);
// No frame starts sooner than this after the one before, whatever asks for
// it: where swaps are not synced to the display, animations would otherwise
// draw as fast as the processor allows.
constexpr auto frame_interval = std::chrono::milliseconds(16);
// Frames that only move an animation (a spinner, a sliding bar) come at half
// that rate: smooth enough to the eye, and half the work where a software
// renderer draws; input brings the full rate back at once.
constexpr auto animation_interval = std::chrono::milliseconds(33);
// A focused text field blinks its cursor.
constexpr auto caret_interval = std::chrono::milliseconds(530);

bool write_screenshot(GlRenderer& renderer, int width, int height, const std::string& path)
{
    auto png = encode_png(renderer.read_pixels(width, height));
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
    return static_cast<bool>(out);
}

class EventLoop {
public:
    EventLoop(platform::GuiWindow& window, GlRenderer& renderer, GuiContext& context, AppObject& app, ShellHooks& hooks,
        std::string title)
        : window_(window)
        , renderer_(renderer)
        , context_(context)
        , app_(app)
        , hooks_(hooks)
        , title_(std::move(title))
        , access_(window.accessibility())
    {
        // A request of assistive technology gets a frame to apply it.
        if (access_) access_->set_waker([repaint = context.repaint_handle()] { repaint->request_repaint(); });
    }
    ~EventLoop()
    {
        if (access_) access_->set_waker(nullptr);
    }
    EventLoop(const EventLoop&) = delete;
    EventLoop& operator=(const EventLoop&) = delete;

    void run()
    {
        window_.set_redraw([this] { frame(true); });
        platform::WindowWake pending { false, true };  // the first frame
        while (!window_.close_requested()) {
            auto now = Clock::now();
            if (pending.input) settle_until_ = now + settle_time;
            if (paced(now, pending)
                && (pending.input || pending.damaged || context_.repaint_handle()->take_due(now) || now < settle_until_
                    || (caret_blinks_ && now >= caret_due_))) {
                bool damaged = pending.damaged;
                pending = {};
                frame(damaged);
                if (window_.close_requested()) break;
            }
            platform::WindowWake woke = window_.wait_events(timeout(pending));
            pending.input |= woke.input;
            pending.damaged |= woke.damaged;
        }
        window_.set_redraw(nullptr);
    }

private:
    std::chrono::milliseconds interval(const platform::WindowWake& pending, Clock::time_point now) const
    {
        bool prompt = pending.input || pending.damaged || now < settle_until_;
        return prompt || !animating_ ? frame_interval : animation_interval;
    }
    bool paced(Clock::time_point now, const platform::WindowWake& pending) const
    {
        return !last_frame_ || now >= *last_frame_ + interval(pending, now);
    }

    std::optional<std::chrono::nanoseconds> timeout(const platform::WindowWake& pending) const
    {
        auto now = Clock::now();
        std::optional<Clock::time_point> wake = context_.repaint_handle()->next_deadline();
        auto earliest = [&](Clock::time_point t) { wake = std::min(wake.value_or(Clock::time_point::max()), t); };
        if (pending.input || pending.damaged || now < settle_until_) earliest(now);
        if (caret_blinks_) earliest(caret_due_);
        if (!wake) return std::nullopt;
        if (last_frame_) wake = std::max(*wake, *last_frame_ + interval(pending, now));
        if (*wake <= now) return std::chrono::nanoseconds::zero();
        return std::chrono::nanoseconds(*wake - now);
    }

    // Mouse positions reach the toolkit in physical pixels; its frame is laid
    // out in logical ones.
    void scale_new_mouse_events(float scale)
    {
        ImGuiContext& g = *context_.imgui();
        for (int i = unscaled_from_; i < g.InputEventsQueue.Size; ++i) {
            ImGuiInputEvent& e = g.InputEventsQueue[i];
            if (e.Type == ImGuiInputEventType_MousePos && e.MousePos.PosX != -FLT_MAX) {
                e.MousePos.PosX /= scale;
                e.MousePos.PosY /= scale;
            }
        }
    }

    // `damaged`: the window lost what it showed; the whole frame is shown again.
    void frame(bool damaged)
    {
        auto now = Clock::now();
        float dt = last_frame_ ? std::chrono::duration<float>(now - *last_frame_).count() : 1.f / 60;
        last_frame_ = now;
        float scale = window_.content_scale();
        int fw = window_.framebuffer_width(), fh = window_.framebuffer_height();
        renderer_.new_frame();
        window_.new_frame();
        scale_new_mouse_events(scale);
        context_.set_window_info({ window_.maximized(), window_.focused(), scale });
        if (access_) context_.queue_access_requests(access_->take_requests());
        context_.begin_frame({ static_cast<float>(fw) / scale, static_cast<float>(fh) / scale }, scale, dt);
        unscaled_from_ = context_.imgui()->InputEventsQueue.Size;  // what the toolkit left for later is scaled
        app_.update(context_);
        if (access_) access_->publish(build_access_tree(context_.accessibility(), scale, title_));
        caret_blinks_ = ImGui::GetIO().WantTextInput;
        caret_due_ = now + caret_interval;
        ImDrawData* draw_data = context_.end_frame();
        auto commands = context_.take_viewport_commands();
        if (fw > 0 && fh > 0) {
            FrameDrawn drawn = renderer_.render(draw_data, fw, fh, damaged);
            for (const auto& c : commands)
                if (auto* shot = std::get_if<command::Screenshot>(&c)) write_screenshot(renderer_, fw, fh, shot->path);
            show_frame(window_, drawn);
            animating_ = !drawn.whole;
        } else {
            window_.swap_buffers();
            animating_ = false;
        }
        // Fast input is trickled into later frames; until the toolkit has taken
        // all of it the window keeps drawing, or keys typed in a burst would
        // wait for the next event.
        if (!context_.imgui()->InputEventsQueue.empty()) settle_until_ = std::max(settle_until_, now + settle_time);
        if (!presented_) {
            presented_ = true;
            if (hooks_.after_first_present) hooks_.after_first_present();
        }
        apply(commands);
    }

    void apply(const std::vector<ViewportCommand>& commands)
    {
        for (const auto& c : commands) {
            if (std::holds_alternative<command::Close>(c))
                window_.close();
            else if (std::holds_alternative<command::StartDrag>(c))
                window_.begin_move();
            else if (auto* r = std::get_if<command::BeginResize>(&c))
                window_.begin_resize(r->edge);
            else if (auto* m = std::get_if<command::Maximized>(&c))
                window_.set_maximized(m->on);
            else if (auto* n = std::get_if<command::Minimized>(&c))
                window_.set_minimized(n->on);
        }
    }

    platform::GuiWindow& window_;
    GlRenderer& renderer_;
    GuiContext& context_;
    AppObject& app_;
    ShellHooks& hooks_;
    std::string title_;
    std::shared_ptr<platform::AccessibilityBridge> access_;
    Clock::time_point settle_until_ {};
    std::optional<Clock::time_point> last_frame_;
    int unscaled_from_ = 0;
    bool animating_ = false;  // the last frame drew only what changed
    bool caret_blinks_ = false;
    Clock::time_point caret_due_ {};
    bool presented_ = false;
};

}  // namespace

Result<void> run_native(std::string_view app_name, WindowOptions options, AppCreator create_app, ShellHooks hooks)
{
    // The toolkit context exists before the window: its platform backend
    // attaches to it. Textures come once the renderer has started.
    auto textures = std::make_shared<std::shared_ptr<TextureBackend>>();
    class LateTextures final : public TextureBackend {
    public:
        explicit LateTextures(std::shared_ptr<std::shared_ptr<TextureBackend>> inner)
            : inner_(std::move(inner))
        {
        }
        ImTextureID create(const RgbaImage& i, const TextureOptions& o) override
        {
            return *inner_ ? (*inner_)->create(i, o) : ImTextureID {};
        }
        void destroy(ImTextureID id) override
        {
            if (*inner_) (*inner_)->destroy(id);
        }
        void upload_font_atlas(ImFontAtlas& a) override
        {
            if (*inner_) (*inner_)->upload_font_atlas(a);
        }
        ImDrawCallback premultiplied_blend() const override
        {
            return *inner_ ? (*inner_)->premultiplied_blend() : nullptr;
        }

    private:
        std::shared_ptr<std::shared_ptr<TextureBackend>> inner_;
    };
    GuiContext context(std::make_shared<LateTextures>(textures));

    platform::GuiWindowOptions native;
    native.title = options.title.empty() ? std::string(app_name) : options.title;
    native.app_id = options.app_id;
    native.icon_width = options.icon.width;
    native.icon_height = options.icon.height;
    native.icon_rgba = std::move(options.icon.pixels);
    native.width = static_cast<int>(std::lround(options.inner_size.x));
    native.height = static_cast<int>(std::lround(options.inner_size.y));
    native.min_width = static_cast<int>(std::lround(options.min_inner_size.x));
    native.min_height = static_cast<int>(std::lround(options.min_inner_size.y));
    native.decorated = options.decorated;
    auto opened = platform::open_gui_window(native);
    if (!opened) return std::unexpected(AppError::from_io(std::move(opened.error())));
    std::unique_ptr<platform::GuiWindow> window = std::move(*opened);
    auto renderer = TRY(GlRenderer::start(window->presentation()));
    *textures = renderer->textures();

    context.repaint_handle()->attach(window->waker());
    {
        CreationContext creation { context };
        std::unique_ptr<AppObject> app = create_app(creation);
        EventLoop(*window, *renderer, context, *app, hooks, native.title).run();
    }  // the application and its textures go while the renderer still runs
    context.repaint_handle()->detach();
    context.images().forget_textures();
    textures->reset();
    renderer.reset();
    window.reset();
    return {};
}

}  // namespace halvex::ui
