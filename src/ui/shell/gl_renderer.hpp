#pragma once
// The OpenGL 3 renderer of the window: the toolkit's OpenGL 3 backend, our
// textures and screenshots. Needs a current OpenGL context.
//
// Frames are drawn into an offscreen copy of the window, which keeps the
// last one, and copied to the back buffer. Where a frame differs from the
// one before only in some vertices (a turning spinner, a sliding progress
// segment, a hover colour), only the pixels those touch are drawn again, and
// only they are copied and shown where the window allows: with a software
// renderer, drawing and copying the whole window every frame is what an
// animation would otherwise cost.

#include "base/error.hpp"
#include "platform/gui_window.hpp"
#include "ui/shell/textures.hpp"

#include <imgui.h>
#include <memory>
#include <optional>
#include <vector>

namespace halvex::ui {

// What a render drew and what of it must reach the screen.
struct FrameDrawn {
    bool whole = true;  // drawn whole, else only what changed since the last
    long long pixels = 0;  // drawn anew
    // nullopt: show the whole back buffer; else only these rectangles of it
    // changed (none: nothing did, and nothing need be shown).
    std::optional<std::vector<platform::PixelRect>> changed;
};

// Shows what the render left in the back buffer: all of it, only what
// changed where the window can show parts, or nothing when nothing changed.
void show_frame(platform::GuiWindow& window, const FrameDrawn& drawn);

class GlRenderer {
public:
    // `presentation`: what the window keeps of the back buffer once shown.
    static Result<std::unique_ptr<GlRenderer>> start(platform::Presentation presentation);
    ~GlRenderer();

    std::shared_ptr<TextureBackend> textures() const;
    void new_frame();
    // Leaves the frame in the back buffer, ready to be shown. `show_all`:
    // the window lost what it showed, and the whole frame must be shown.
    FrameDrawn render(ImDrawData* draw_data, int framebuffer_width, int framebuffer_height, bool show_all);
    // The last frame rendered, top row first.
    RgbaImage read_pixels(int width, int height);

private:
    class Textures;
    class FrameCache;
    GlRenderer();

    platform::Presentation presentation_ = platform::Presentation::Whole;
    std::shared_ptr<Textures> textures_;
    std::unique_ptr<FrameCache> cache_;  // none where no offscreen framebuffer can be made
};

}  // namespace halvex::ui
