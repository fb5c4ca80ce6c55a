#include "ui/shell/gl_renderer.hpp"

#include <imgui_impl_opengl3.h>
// The calling convention is the platform's default on x86-64: the loader
// then needs no system header for it.
#define APIENTRY
#include <cstdint>
#include <cstring>
#include <imgui_impl_opengl3_loader.h>

namespace halvex::ui {
namespace {

constexpr GLenum texture_wrap_s = 0x2802, texture_wrap_t = 0x2803, repeat = 0x2901, clamp_to_edge = 0x812F;
constexpr GLenum nearest = 0x2600;

void premultiplied_blend_callback(const ImDrawList*, const ImDrawCmd*)
{
    glBlendFuncSeparate(GL_ONE, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
}

class GlTextures final : public TextureBackend {
public:
    ImTextureID create(const RgbaImage& image, const TextureOptions& options) override
    {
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
        GLuint name = static_cast<GLuint>(reinterpret_cast<std::intptr_t>(id));
        glDeleteTextures(1, &name);
    }

    void upload_font_atlas(ImFontAtlas&) override
    {
        ImGui_ImplOpenGL3_DestroyFontsTexture();
        ImGui_ImplOpenGL3_CreateFontsTexture();
    }

    ImDrawCallback premultiplied_blend() const override { return premultiplied_blend_callback; }
};

}  // namespace

Result<std::unique_ptr<GlRenderer>> GlRenderer::start()
{
    if (!ImGui_ImplOpenGL3_Init(nullptr)) return std::unexpected(AppError::local("OpenGL 3 is not available."));
    std::unique_ptr<GlRenderer> renderer(new GlRenderer());
    renderer->textures_ = std::make_shared<GlTextures>();
    return renderer;
}

GlRenderer::~GlRenderer()
{
    textures_.reset();  // later texture drops do nothing
    ImGui_ImplOpenGL3_Shutdown();
}

void GlRenderer::new_frame()
{
    ImGui_ImplOpenGL3_NewFrame();
}

void GlRenderer::render(ImDrawData* draw_data, int framebuffer_width, int framebuffer_height)
{
    glViewport(0, 0, framebuffer_width, framebuffer_height);
    glClearColor(0x09 / 255.f, 0x0C / 255.f, 0x0E / 255.f, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    ImGui_ImplOpenGL3_RenderDrawData(draw_data);
}

RgbaImage GlRenderer::read_pixels(int width, int height)
{
    RgbaImage image { width, height, std::vector<std::uint8_t>(static_cast<std::size_t>(width) * height * 4) };
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, image.pixels.data());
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
