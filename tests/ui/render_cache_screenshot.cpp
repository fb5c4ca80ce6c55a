// The renderer in a real window (Xvfb; the Windows build under Wine): it
// keeps the last frame and draws again only what changed. Every frame of a
// scripted run (an animation, hover, a text and a colour that change, a
// window that moves, a texture that comes) must come out pixel for pixel as
// the toolkit's own renderer draws it whole, and what the window shows must
// be that frame.

#include "platform/gui_window.hpp"
#include "ui/look/felt.hpp"
#include "ui/look/fonts.hpp"
#include "ui/shell/containers.hpp"
#include "ui/shell/gl_renderer.hpp"
#include "ui/widgets/feedback.hpp"

#include <imgui_impl_opengl3.h>
#define APIENTRY
#include <cstdio>
#include <functional>
#include <gtest/gtest.h>
#include <imgui_impl_opengl3_loader.h>
#include <sstream>
#include <string>

namespace halvex::ui {
namespace {

constexpr const char* title = "Halvex render check";

// Textures for a context made before the renderer that uploads them.
class LateTextures final : public TextureBackend {
public:
    std::shared_ptr<TextureBackend> inner;
    ImTextureID create(const RgbaImage& i, const TextureOptions& o) override { return inner->create(i, o); }
    void destroy(ImTextureID id) override
    {
        if (inner) inner->destroy(id);
    }
    void upload_font_atlas(ImFontAtlas& a) override { inner->upload_font_atlas(a); }
    ImDrawCallback premultiplied_blend() const override { return inner->premultiplied_blend(); }
};

// A framebuffer of the test's own, where the toolkit's renderer draws each
// frame whole: the picture the kept frame must equal.
class Reference {
public:
    Reference(int width, int height)
        : width_(width)
        , height_(height)
    {
        auto get = [](auto& to, const char* name) {
            to = reinterpret_cast<std::remove_reference_t<decltype(to)>>(imgl3wGetProcAddress(name));
        };
        get(gen_, "glGenFramebuffers");
        get(bind_, "glBindFramebuffer");
        get(attach_, "glFramebufferTexture2D");
        get(remove_, "glDeleteFramebuffers");
        glGenTextures(1, &colour_);
        glBindTexture(GL_TEXTURE_2D, colour_);
        glTexImage2D(GL_TEXTURE_2D, 0, 0x8058 /* RGBA8 */, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        glBindTexture(GL_TEXTURE_2D, 0);
        gen_(1, &fbo_);
        bind_(0x8D40, fbo_);
        attach_(0x8D40, 0x8CE0, GL_TEXTURE_2D, colour_, 0);
        bind_(0x8D40, 0);
    }
    ~Reference()
    {
        remove_(1, &fbo_);
        glDeleteTextures(1, &colour_);
    }

    RgbaImage draw(ImDrawData* frame)
    {
        bind_(0x8D40, fbo_);
        glViewport(0, 0, width_, height_);
        glDisable(GL_SCISSOR_TEST);
        glClearColor(0x09 / 255.f, 0x0C / 255.f, 0x0E / 255.f, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        ImGui_ImplOpenGL3_RenderDrawData(frame);
        RgbaImage image = read_bound(width_, height_);
        bind_(0x8D40, 0);
        return image;
    }

    // What the window's back buffer holds (the framebuffer read when none
    // of ours is bound).
    RgbaImage back_buffer() const { return read_bound(width_, height_); }

private:
    static RgbaImage read_bound(int width, int height)
    {
        RgbaImage image { width, height, std::vector<std::uint8_t>(static_cast<std::size_t>(width) * height * 4) };
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, image.pixels.data());
        return image;  // bottom row first, as the renderer's own read is not
    }

    void (*gen_)(GLsizei, GLuint*) = nullptr;
    void (*bind_)(GLenum, GLuint) = nullptr;
    void (*attach_)(GLenum, GLenum, GLenum, GLuint, GLint) = nullptr;
    void (*remove_)(GLsizei, const GLuint*) = nullptr;
    int width_, height_;
    GLuint fbo_ = 0, colour_ = 0;
};

RgbaImage flipped(RgbaImage image)
{
    std::size_t row = std::size_t { 4 } * image.width;
    for (int y = 0; y < image.height / 2; ++y)
        std::swap_ranges(image.pixels.begin() + y * row, image.pixels.begin() + (y + 1) * row,
            image.pixels.begin() + (image.height - 1 - y) * row);
    return image;
}

// The pixels whose colour differs (alpha aside, the window is opaque), with
// the first few named; both images top row first.
std::string differences(const RgbaImage& got, const RgbaImage& want)
{
    if (got.width != want.width || got.height != want.height) return "the sizes differ";
    int count = 0, width = got.width;
    std::ostringstream first;
    for (int y = 0; y < got.height; ++y) {
        for (int x = 0; x < width; ++x) {
            const auto* a = &got.pixels[(std::size_t(y) * width + x) * 4];
            const auto* b = &want.pixels[(std::size_t(y) * width + x) * 4];
            if (a[0] == b[0] && a[1] == b[1] && a[2] == b[2]) continue;
            if (++count <= 3)
                first << " (" << x << ", " << y << "): " << int(a[0]) << "," << int(a[1]) << "," << int(a[2]) << " not "
                      << int(b[0]) << "," << int(b[1]) << "," << int(b[2]) << ";";
        }
    }
    return count ? std::to_string(count) + " pixels differ:" + first.str() : std::string();
}

// What the X server shows of the window, read with ImageMagick where the
// window shows changed rectangles alone (they reach the screen without the
// back buffer); top row first.
std::optional<RgbaImage> on_screen(int width, int height)
{
    std::string command
        = std::string("import -window \"$(xdotool search --name '^") + title + "$' | head -n 1)\" -depth 8 rgb:-";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return std::nullopt;
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(width) * height * 3);
    std::size_t got = std::fread(rgb.data(), 1, rgb.size(), pipe);
    pclose(pipe);
    if (got != rgb.size()) return std::nullopt;
    RgbaImage image { width, height, std::vector<std::uint8_t>(static_cast<std::size_t>(width) * height * 4, 255) };
    for (std::size_t i = 0; i < static_cast<std::size_t>(width) * height; ++i)
        std::copy_n(&rgb[i * 3], 3, &image.pixels[i * 4]);
    return image;
}

struct Scene {
    double seconds_per_frame = 1.0 / 60;
    ImVec2 mouse { 5, 790 };
    std::string percent = "41%";
    ImU32 tint = IM_COL32(0x20, 0x28, 0x2D, 255);
    ImVec2 card { 700, 120 };
    ImVec2 button;  // the centre of "Install", as drawn
    TextureHandle extra;
};

class RenderCheck : public ::testing::Test {
protected:
    void open(float scale)
    {
        scale_ = scale;
        textures_ = std::make_shared<LateTextures>();
        context_ = std::make_unique<GuiContext>(textures_);
        platform::GuiWindowOptions options;
        options.title = title;
        options.width = 1280;
        options.height = 800;
        options.decorated = false;
        auto opened = platform::open_gui_window(options);
        ASSERT_TRUE(opened) << opened.error().message;
        window_ = std::move(*opened);
        width_ = window_->framebuffer_width();
        height_ = window_->framebuffer_height();
        ASSERT_GT(width_ * height_, 0);
        auto started = GlRenderer::start(window_->presentation());
        ASSERT_TRUE(started) << started.error().message;
        renderer_ = std::move(*started);
        textures_->inner = renderer_->textures();
        install_fonts_and_theme(*context_);
        felt_ = create_felt_texture(*context_);
        reference_ = std::make_unique<Reference>(width_, height_);
    }

    void TearDown() override
    {
        scene_.extra.reset();
        felt_.reset();
        reference_.reset();
        if (context_) context_->memory().remove(fixed_id("halvex.felt"));
        if (textures_) textures_->inner.reset();
        renderer_.reset();
        window_.reset();
        context_.reset();
    }

    void draw(GuiContext& c)
    {
        ImDrawList* back = ImGui::GetBackgroundDrawList();
        ImVec2 screen = ImGui::GetIO().DisplaySize;
        back->AddRectFilled({ 0, 0 }, screen, IM_COL32(0x09, 0x0C, 0x0E, 255));
        paint_felt_background(c, back, { 0, 0 }, screen);
        begin_central_panel(c, { std::nullopt, 24 });
        ImGui::TextUnformatted("Checking for updates");
        spinner(c, 32, IM_COL32(0xF2, 0xF4, 0xEE, 255));
        ImGui::BeginChild("##bar", { 420, 40 });
        feedback_bar(c, std::nullopt);
        ImGui::EndChild();
        ImGui::Button("Install", { 120, 32 });
        ImVec2 min = ImGui::GetItemRectMin(), max = ImGui::GetItemRectMax();
        scene_.button = { (min.x + max.x) / 2, (min.y + max.y) / 2 };
        ImGui::TextUnformatted(scene_.percent.c_str());
        ImGui::GetWindowDrawList()->AddRectFilled({ 300, 300 }, { 360, 330 }, scene_.tint, 6);
        if (scene_.extra) ImGui::Image(scene_.extra->id(), { 16, 16 });
        end_panel();
        ImGui::SetNextWindowPos(scene_.card);
        ImGui::Begin("##card", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
        ImGui::TextUnformatted("A card over the list");
        ImGui::End();
    }

    // One frame of the scene: rendered, shown, compared with the whole
    // drawing, and what it redrew.
    FrameDrawn step(const std::string& what)
    {
        window_->wait_events(std::chrono::nanoseconds::zero());
        ImGuiIO& io = ImGui::GetIO();
        renderer_->new_frame();
        context_->begin_frame({ static_cast<float>(width_) / scale_, static_cast<float>(height_) / scale_ }, scale_,
            static_cast<float>(scene_.seconds_per_frame));
        io.AddMousePosEvent(scene_.mouse.x, scene_.mouse.y);
        draw(*context_);
        ImDrawData* frame = context_->end_frame();
        FrameDrawn drawn = renderer_->render(frame, width_, height_, false);
        RgbaImage kept = renderer_->read_pixels(width_, height_);
        show_frame(*window_, drawn);
        RgbaImage whole = flipped(reference_->draw(frame));
        ++frames_;
        EXPECT_EQ(differences(kept, whole), "") << "frame " << frames_ << ": " << what;
        check_shown(whole, what);
        return drawn;
    }

    // Where the back buffer keeps the frame shown, it must hold this one;
    // where rectangles are shown alone, the screen must.
    void check_shown(const RgbaImage& whole, const std::string& what)
    {
        if (window_->presentation() == platform::Presentation::Kept) {
            EXPECT_EQ(differences(flipped(reference_->back_buffer()), whole), "") << "back buffer after: " << what;
        }
        if (window_->presentation() == platform::Presentation::Rectangles && ++since_screen_ % 4 == 0) {
            auto shown = on_screen(width_, height_);
            ASSERT_TRUE(shown) << "the screen could not be read";
            EXPECT_EQ(differences(*shown, whole), "") << "on screen after: " << what;
        }
    }

    bool redrew_little(const FrameDrawn& drawn) const { return drawn.pixels < std::int64_t { width_ } * height_ / 10; }

    void run_script()
    {
        for (int i = 0; i < 3; ++i)
            step("the first frames");
        for (int i = 0; i < 8; ++i)
            EXPECT_TRUE(redrew_little(step("the spinner turns and the bar slides")));
        scene_.mouse = scene_.button;
        step("the pointer comes over the button");
        EXPECT_TRUE(redrew_little(step("the button lights up")));
        scene_.percent = "42%";
        EXPECT_TRUE(redrew_little(step("the percentage moves on")));
        scene_.tint = IM_COL32(0xD3, 0xD4, 0xCA, 255);
        EXPECT_TRUE(redrew_little(step("a colour changes")));
        scene_.card = { 640, 200 };
        EXPECT_FALSE(redrew_little(step("a window moves")));
        scene_.extra = context_->load_texture(
            "extra", { 2, 2, std::vector<std::uint8_t>(16, 200) }, TextureOptions { .linear = false });
        step("a texture comes");
        scene_.percent = "100%";
        EXPECT_FALSE(redrew_little(step("the text grows")));
        scene_.seconds_per_frame = 0.37;  // large steps of the animation
        for (int i = 0; i < 6; ++i)
            EXPECT_TRUE(redrew_little(step("the spinner jumps")));
        scene_.mouse = { 5, 790 };
        step("the pointer leaves");
        step("the button darkens");
    }

    float scale_ = 1;
    int width_ = 0, height_ = 0;
    std::shared_ptr<LateTextures> textures_;
    std::unique_ptr<GuiContext> context_;
    std::unique_ptr<platform::GuiWindow> window_;
    std::unique_ptr<GlRenderer> renderer_;
    std::unique_ptr<Reference> reference_;
    TextureHandle felt_;
    Scene scene_;
    int frames_ = 0, since_screen_ = 0;
};

TEST_F(RenderCheck, EveryFrameEqualsAWholeRedraw)
{
    open(1);
    if (HasFatalFailure()) return;
    run_script();
}

TEST_F(RenderCheck, EveryFrameEqualsAWholeRedrawAtOneAndAHalfTimesTheSize)
{
    open(1.5f);
    if (HasFatalFailure()) return;
    run_script();
}

}  // namespace
}  // namespace halvex::ui
