#include "ui/shell/gl_renderer.hpp"

#include "ui/shell/frame_damage.hpp"

#include <imgui_impl_opengl3.h>
// The calling convention is the platform's default on x86-64: the loader
// then needs no system header for it.
#define APIENTRY
#include <cstdint>
#include <cstring>
#include <imgui_impl_opengl3_loader.h>
#include <optional>

namespace halvex::ui {
namespace {

constexpr GLenum texture_wrap_s = 0x2802, texture_wrap_t = 0x2803, repeat = 0x2901, clamp_to_edge = 0x812F;
constexpr GLenum nearest = 0x2600, rgba8 = 0x8058;
constexpr GLenum framebuffer = 0x8D40, read_framebuffer = 0x8CA8, draw_framebuffer = 0x8CA9;
constexpr GLenum colour_attachment0 = 0x8CE0, framebuffer_complete = 0x8CD5;

void premultiplied_blend_callback(const ImDrawList*, const ImDrawCmd*)
{
    glBlendFuncSeparate(GL_ONE, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
}

// The framebuffer-object calls of OpenGL 3, which the toolkit's loader does
// not load for us.
struct FramebufferCalls {
    void (*gen)(GLsizei, GLuint*);
    void (*remove)(GLsizei, const GLuint*);
    void (*bind)(GLenum, GLuint);
    void (*attach_texture)(GLenum, GLenum, GLenum, GLuint, GLint);
    GLenum (*status)(GLenum);
    void (*blit)(GLint, GLint, GLint, GLint, GLint, GLint, GLint, GLint, GLbitfield, GLenum);

    static std::optional<FramebufferCalls> load()
    {
        FramebufferCalls c {};
        bool all = true;
        auto get = [&](auto& to, const char* name) {
            to = reinterpret_cast<std::remove_reference_t<decltype(to)>>(imgl3wGetProcAddress(name));
            all = all && to;
        };
        get(c.gen, "glGenFramebuffers");
        get(c.remove, "glDeleteFramebuffers");
        get(c.bind, "glBindFramebuffer");
        get(c.attach_texture, "glFramebufferTexture2D");
        get(c.status, "glCheckFramebufferStatus");
        get(c.blit, "glBlitFramebuffer");
        if (!all) return std::nullopt;
        return c;
    }
};

void clear_to_background()
{
    glClearColor(0x09 / 255.f, 0x0C / 255.f, 0x0E / 255.f, 1);
    glClear(GL_COLOR_BUFFER_BIT);
}

void draw_whole(ImDrawData* draw_data, int width, int height)
{
    glViewport(0, 0, width, height);
    glDisable(GL_SCISSOR_TEST);
    clear_to_background();
    ImGui_ImplOpenGL3_RenderDrawData(draw_data);
}

// Draws the frame again inside the box only: each command is clipped to its
// own scissor box within the box, so every pixel there comes out as a whole
// drawing of the frame gives it, and no pixel outside is touched.
void draw_within(ImDrawData* draw_data, const PixelBox& box, std::vector<ImVec4>& saved)
{
    glEnable(GL_SCISSOR_TEST);
    glScissor(box.x0, box.y0, box.x1 - box.x0, box.y1 - box.y0);
    clear_to_background();
    glDisable(GL_SCISSOR_TEST);
    saved.clear();
    for (ImDrawList* list : draw_data->CmdLists) {
        for (ImDrawCmd& cmd : list->CmdBuffer) {
            saved.push_back(cmd.ClipRect);
            if (cmd.UserCallback) continue;
            cmd.ClipRect = clip_for_scissor(*draw_data, intersect(backend_scissor(*draw_data, cmd.ClipRect), box));
        }
    }
    ImGui_ImplOpenGL3_RenderDrawData(draw_data);
    std::size_t i = 0;
    for (ImDrawList* list : draw_data->CmdLists)
        for (ImDrawCmd& cmd : list->CmdBuffer)
            cmd.ClipRect = saved[i++];
}

}  // namespace

class GlRenderer::Textures final : public TextureBackend {
public:
    ImTextureID create(const RgbaImage& image, const TextureOptions& options) override
    {
        ++changes_;
        GLuint id = 0;
        glGenTextures(1, &id);
        glBindTexture(GL_TEXTURE_2D, id);
        GLint filter = options.linear ? GL_LINEAR : nearest;
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
        GLint wrap = options.repeat ? repeat : clamp_to_edge;
        glTexParameteri(GL_TEXTURE_2D, texture_wrap_s, wrap);
        glTexParameteri(GL_TEXTURE_2D, texture_wrap_t, wrap);
        glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
        glTexImage2D(
            GL_TEXTURE_2D, 0, GL_RGBA, image.width, image.height, 0, GL_RGBA, GL_UNSIGNED_BYTE, image.pixels.data());
        return reinterpret_cast<ImTextureID>(static_cast<std::intptr_t>(id));
    }

    void destroy(ImTextureID id) override
    {
        ++changes_;  // a new texture may take the name with other pixels
        GLuint name = static_cast<GLuint>(reinterpret_cast<std::intptr_t>(id));
        glDeleteTextures(1, &name);
    }

    void upload_font_atlas(ImFontAtlas&) override
    {
        ++changes_;
        ImGui_ImplOpenGL3_DestroyFontsTexture();
        ImGui_ImplOpenGL3_CreateFontsTexture();
    }

    ImDrawCallback premultiplied_blend() const override { return premultiplied_blend_callback; }

    // Counts every change of texture pixels: a kept frame drawn with
    // textures that changed since is stale even where its lists are equal.
    std::uint64_t changes() const { return changes_; }

private:
    std::uint64_t changes_ = 0;
};

// The window's last frame, kept offscreen with the draw lists it was drawn from.
class GlRenderer::FrameCache {
public:
    explicit FrameCache(FramebufferCalls gl)
        : gl_(gl)
    {
    }
    ~FrameCache() { release(); }
    FrameCache(const FrameCache&) = delete;
    FrameCache& operator=(const FrameCache&) = delete;

    // Binds the offscreen frame for drawing, made anew at another size
    // (and then not kept); false where it cannot be made.
    bool bind(int width, int height)
    {
        if (width != width_ || height != height_) {
            release();
            last_.clear();
            glGenTextures(1, &colour_);
            glBindTexture(GL_TEXTURE_2D, colour_);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, nearest);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, nearest);
            glTexImage2D(GL_TEXTURE_2D, 0, rgba8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
            glBindTexture(GL_TEXTURE_2D, 0);
            gl_.gen(1, &fbo_);
            gl_.bind(framebuffer, fbo_);
            gl_.attach_texture(framebuffer, colour_attachment0, GL_TEXTURE_2D, colour_, 0);
            width_ = width;
            height_ = height;
            if (gl_.status(framebuffer) != framebuffer_complete) {
                gl_.bind(framebuffer, 0);
                return false;
            }
        }
        gl_.bind(framebuffer, fbo_);
        return true;
    }

    // What to draw of this frame over the kept one: nullopt for all of it.
    std::optional<std::vector<PixelBox>> damage(const ImDrawData& frame, std::uint64_t texture_changes)
    {
        std::optional<std::vector<PixelBox>> boxes;
        if (texture_changes == textures_seen_) boxes = frame_damage(last_, frame);
        last_.take(frame);
        textures_seen_ = texture_changes;
        return boxes;
    }

    // Copies the kept frame, or only the boxes of it, to the back buffer.
    void copy_to_back_buffer(const std::vector<PixelBox>* boxes)
    {
        glDisable(GL_SCISSOR_TEST);  // it would cut the copy
        gl_.bind(read_framebuffer, fbo_);
        gl_.bind(draw_framebuffer, 0);
        if (!boxes) {
            gl_.blit(0, 0, width_, height_, 0, 0, width_, height_, GL_COLOR_BUFFER_BIT, nearest);
        } else {
            for (const PixelBox& b : *boxes)
                gl_.blit(b.x0, b.y0, b.x1, b.y1, b.x0, b.y0, b.x1, b.y1, GL_COLOR_BUFFER_BIT, nearest);
        }
        gl_.bind(framebuffer, 0);
    }

    void bind_for_reading() { gl_.bind(read_framebuffer, fbo_); }
    void unbind() { gl_.bind(framebuffer, 0); }

    std::vector<ImVec4>& saved_clips() { return saved_clips_; }

private:
    void release()
    {
        if (fbo_) gl_.remove(1, &fbo_);
        if (colour_) glDeleteTextures(1, &colour_);
        fbo_ = colour_ = 0;
        width_ = height_ = 0;
    }

    FramebufferCalls gl_;
    GLuint fbo_ = 0, colour_ = 0;
    int width_ = 0, height_ = 0;
    DrawSnapshot last_;
    std::uint64_t textures_seen_ = 0;
    std::vector<ImVec4> saved_clips_;
};

void show_frame(platform::GuiWindow& window, const FrameDrawn& drawn)
{
    if (!drawn.changed)
        window.swap_buffers();
    else if (drawn.changed->empty())
        return;
    else if (window.presentation() == platform::Presentation::Rectangles)
        window.show_rectangles(*drawn.changed);
    else
        window.swap_buffers();
}

GlRenderer::GlRenderer() = default;

Result<std::unique_ptr<GlRenderer>> GlRenderer::start(platform::Presentation presentation)
{
    if (!ImGui_ImplOpenGL3_Init(nullptr)) return std::unexpected(AppError::local("OpenGL 3 is not available."));
    std::unique_ptr<GlRenderer> renderer(new GlRenderer());
    renderer->presentation_ = presentation;
    renderer->textures_ = std::make_shared<Textures>();
    if (auto calls = FramebufferCalls::load()) renderer->cache_ = std::make_unique<FrameCache>(*calls);
    return renderer;
}

GlRenderer::~GlRenderer()
{
    cache_.reset();
    textures_.reset();  // later texture drops do nothing
    ImGui_ImplOpenGL3_Shutdown();
}

std::shared_ptr<TextureBackend> GlRenderer::textures() const
{
    return textures_;
}

void GlRenderer::new_frame()
{
    ImGui_ImplOpenGL3_NewFrame();
}

FrameDrawn GlRenderer::render(ImDrawData* draw_data, int framebuffer_width, int framebuffer_height, bool show_all)
{
    long long whole_area = static_cast<long long>(framebuffer_width) * framebuffer_height;
    if (cache_ && !cache_->bind(framebuffer_width, framebuffer_height)) cache_.reset();
    if (!cache_) {
        draw_whole(draw_data, framebuffer_width, framebuffer_height);
        return { true, whole_area, std::nullopt };
    }
    auto boxes = cache_->damage(*draw_data, textures_->changes());
    FrameDrawn drawn { !boxes, 0, std::nullopt };
    if (!boxes) {
        draw_whole(draw_data, framebuffer_width, framebuffer_height);
        drawn.pixels = whole_area;
    } else {
        for (const PixelBox& box : *boxes) {
            draw_within(draw_data, box, cache_->saved_clips());
            drawn.pixels += box.area();
        }
    }
    // Where the back buffer keeps nothing, any change fills all of it.
    bool show_whole = !boxes || show_all || (presentation_ == platform::Presentation::Whole && !boxes->empty());
    if (show_whole) {
        cache_->copy_to_back_buffer(nullptr);
        return drawn;
    }
    cache_->copy_to_back_buffer(&*boxes);
    drawn.changed.emplace();
    for (const PixelBox& b : *boxes)
        drawn.changed->push_back({ b.x0, b.y0, b.x1 - b.x0, b.y1 - b.y0 });
    return drawn;
}

RgbaImage GlRenderer::read_pixels(int width, int height)
{
    RgbaImage image { width, height, std::vector<std::uint8_t>(static_cast<std::size_t>(width) * height * 4) };
    // The back buffer may hold only the last frame's changes.
    if (cache_) cache_->bind_for_reading();
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, image.pixels.data());
    if (cache_) cache_->unbind();
    std::size_t row = static_cast<std::size_t>(width) * 4;
    std::vector<std::uint8_t> swap(row);
    for (int y = 0; y < height / 2; ++y) {
        auto* a = &image.pixels[y * row];
        auto* b = &image.pixels[(height - 1 - y) * row];
        std::memcpy(swap.data(), a, row);
        std::memcpy(a, b, row);
        std::memcpy(b, swap.data(), row);
    }
    for (std::size_t i = 3; i < image.pixels.size(); i += 4)
        image.pixels[i] = 255;  // the window is opaque
    return image;
}

}  // namespace halvex::ui
