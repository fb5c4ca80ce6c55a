#pragma once
// Frames of the GUI without a window or renderer: input is injected, each
// frame's draw function runs, and what the frame produced is returned (the
// window commands, the accessibility list, the painted triangles).

#include "ui/shell/gui_context.hpp"

#include <functional>
#include <imgui.h>
#include <optional>
#include <string>
#include <vector>

namespace halvex::test {

// A triangle as painted: its corners, the colour of its first corner and the
// texture it samples.
struct PaintedTriangle {
    ImVec2 a, b, c;
    ImVec2 uv_a, uv_b, uv_c;
    ImU32 colour;
    ImTextureID texture;
};

struct FrameOutput {
    std::vector<ui::ViewportCommand> commands;
    std::vector<ui::AccessNode> accessibility;
    std::vector<PaintedTriangle> triangles;
    ImGuiMouseCursor cursor = ImGuiMouseCursor_Arrow;

    // Whether a triangle of this colour lies wholly inside the rectangle.
    bool painted_inside(ImVec2 min, ImVec2 max, ImU32 colour) const;
    const ui::AccessNode* node(std::string_view label) const;
};

// Textures of the headless frames: numbered, their pixels kept for checks.
class HeadlessTextures final : public ui::TextureBackend {
public:
    ImTextureID create(const ui::RgbaImage& image, const ui::TextureOptions& options) override;
    void destroy(ImTextureID id) override;
    void upload_font_atlas(ImFontAtlas& atlas) override;

    int live() const { return static_cast<int>(images_.size()) - destroyed_; }
    const ui::RgbaImage* image(ImTextureID id) const;

private:
    std::vector<ui::RgbaImage> images_;
    int destroyed_ = 0;
};

class HeadlessGui {
public:
    explicit HeadlessGui(ImVec2 screen = { 1280, 800 }, float pixels_per_point = 1);

    ui::GuiContext& context() { return context_; }
    HeadlessTextures& textures() { return *textures_; }
    void set_window_info(ui::WindowInfo info) { window_ = info; }
    // The window's new size, from the next frame on.
    void resize(ImVec2 screen) { screen_ = screen; }

    // Input for the next frames (the context hands a press and its release
    // to two frames by itself).
    void move_mouse(ImVec2 position);
    void press(ImVec2 position, ImGuiMouseButton button = ImGuiMouseButton_Left);
    void release(ImVec2 position, ImGuiMouseButton button = ImGuiMouseButton_Left);
    void click(ImVec2 position, ImGuiMouseButton button = ImGuiMouseButton_Left);
    void key(ImGuiKey key, bool down);
    void tap_key(ImGuiKey key);
    void type_text(const std::string& utf8);
    // Types as a keyboard does: each letter, digit or space is its key's
    // press, the character and the release (a capital inside Shift); any
    // other character comes alone.
    void type_keys(const std::string& ascii);
    // What the frames' clipboard holds; none: it cannot be read. The frames
    // never touch the system's clipboard.
    void set_clipboard(std::optional<std::string> text) { clipboard_ = std::move(text); }
    const std::optional<std::string>& clipboard() const { return clipboard_; }
    // The wheel turned over `position` by `lines` (positive: up).
    void scroll(ImVec2 position, float lines);

    // Runs one frame of `draw`; then the frames that follow, up to n.
    FrameOutput frame(const std::function<void(ui::GuiContext&)>& draw);
    std::vector<FrameOutput> frames(int n, const std::function<void(ui::GuiContext&)>& draw);

private:
    std::shared_ptr<HeadlessTextures> textures_;
    ui::GuiContext context_;
    ImVec2 screen_;
    ui::WindowInfo window_;
    std::optional<std::string> clipboard_;
};

// A panel test's n frames, each made by its fixture's `frame` (what it draws
// around the panel): the output of the last.
FrameOutput last_of_frames(int n, const std::function<FrameOutput()>& frame);

// Where the last frame drew the toolkit window `name` (a dialog, the
// notice); an empty rectangle when it did not draw it.
ImRect window_rect(const char* name);

}  // namespace halvex::test
