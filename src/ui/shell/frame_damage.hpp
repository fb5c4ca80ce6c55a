#pragma once
// What a frame changes on screen against the one before, found by comparing
// their draw lists. The renderer keeps the last frame's pixels and redraws
// only these boxes: a turning spinner then costs its own few hundred pixels,
// not the whole window with its background.
//
// Boxes are in the framebuffer's pixels with the origin at the bottom left,
// as OpenGL's scissor takes them, and use the framebuffer height the toolkit's
// OpenGL backend derives from the frame, so that they line up with its
// scissor boxes exactly.

#include <imgui.h>
#include <optional>
#include <vector>

namespace halvex::ui {

struct PixelBox {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // [x0, x1) x [y0, y1)

    bool empty() const { return x1 <= x0 || y1 <= y0; }
    long long area() const { return empty() ? 0 : static_cast<long long>(x1 - x0) * (y1 - y0); }
    bool operator==(const PixelBox&) const = default;
};

// The pixels both boxes hold; an empty box when they share none.
PixelBox intersect(const PixelBox& a, const PixelBox& b);

// A copy of a frame's draw lists, kept until the next frame is compared with it.
class DrawSnapshot {
public:
    void take(const ImDrawData& frame);
    void clear() { taken_ = false; }
    bool taken() const { return taken_; }

private:
    friend std::optional<std::vector<PixelBox>> frame_damage(const DrawSnapshot&, const ImDrawData&);
    struct List {
        std::vector<ImDrawCmd> commands;
        std::vector<ImDrawVert> vertices;
        std::vector<ImDrawIdx> indices;
    };
    std::vector<List> lists_;
    ImVec2 display_pos_, display_size_, scale_;
    bool taken_ = false;
};

// The pixels `now` draws differently from `before`, as a few boxes (none:
// the same picture); nullopt when the frame must be drawn whole: the lists,
// their commands, clip rectangles, textures or indices differ, or the change
// covers much of the window. Only moved or recoloured vertices of an
// otherwise equal frame give boxes: each covers where the triangles touching
// them were and are now.
std::optional<std::vector<PixelBox>> frame_damage(const DrawSnapshot& before, const ImDrawData& now);

// The scissor box the toolkit's OpenGL backend sets for a command; empty for
// a command it skips.
PixelBox backend_scissor(const ImDrawData& frame, const ImVec4& clip);
// A clip rectangle for which the backend sets exactly `box` (an empty box
// gives one it skips). `box` must lie inside the framebuffer.
ImVec4 clip_for_scissor(const ImDrawData& frame, const PixelBox& box);

}  // namespace halvex::ui
