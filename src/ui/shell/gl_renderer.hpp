#pragma once
// The OpenGL 3 renderer of the window: the toolkit's OpenGL 3 backend, our
// textures and screenshots. Needs a current OpenGL context.

#include "base/error.hpp"
#include "ui/shell/textures.hpp"

#include <imgui.h>
#include <memory>

namespace halvex::ui {

class GlRenderer {
public:
    static Result<std::unique_ptr<GlRenderer>> start();
    ~GlRenderer();

    std::shared_ptr<TextureBackend> textures() const { return textures_; }
    void new_frame();
    void render(ImDrawData* draw_data, int framebuffer_width, int framebuffer_height);
    // The back buffer as it is now, top row first.
    RgbaImage read_pixels(int width, int height);

private:
    GlRenderer() = default;
    std::shared_ptr<TextureBackend> textures_;
};

}  // namespace halvex::ui
