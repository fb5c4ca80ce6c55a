#pragma once
// The GUI shell's context: one Dear ImGui context with what the panels need
// around it (temporary memory, textures, images, window commands, repaint
// requests, fonts, the accessibility list). The window's event loop and the
// headless test harness both drive it a frame at a time.

#include "platform/accessibility.hpp"
#include "platform/window_edge.hpp"
#include "ui/shell/repaint.hpp"
#include "ui/shell/textures.hpp"

#include <any>
#include <chrono>
#include <cstdint>
#include <functional>
#include <imgui.h>
#include <imgui_internal.h>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

struct ImGuiInputEvent;

namespace halvex::ui {

class ImageLoader;

// An identifier that does not depend on the toolkit's ID stack.
ImGuiID fixed_id(std::string_view name);

// Per-identifier temporary memory: values of any type, kept until removed or
// until the context goes.
class Memory {
public:
    template <typename T> T* get(ImGuiID id)
    {
        auto it = data_.find(id);
        return it == data_.end() ? nullptr : std::any_cast<T>(&it->second);
    }
    template <typename T> void insert(ImGuiID id, T value) { data_[id] = std::move(value); }
    template <typename T> T& get_or_insert(ImGuiID id, T value)
    {
        if (T* existing = get<T>(id)) return *existing;
        insert(id, std::move(value));
        return *get<T>(id);
    }
    void remove(ImGuiID id) { data_.erase(id); }

private:
    std::unordered_map<ImGuiID, std::any> data_;
};

namespace command {
struct Close {
    bool operator==(const Close&) const = default;
};
// The window follows the pointer until the primary button is released.
struct StartDrag {
    bool operator==(const StartDrag&) const = default;
};
struct BeginResize {
    platform::WindowEdge edge;
    bool operator==(const BeginResize&) const = default;
};
struct Maximized {
    bool on;
    bool operator==(const Maximized&) const = default;
};
struct Minimized {
    bool on;
    bool operator==(const Minimized&) const = default;
};
// Writes the next presented frame as a PNG file.
struct Screenshot {
    std::string path;
    bool operator==(const Screenshot&) const = default;
};
}  // namespace command

using ViewportCommand = std::variant<command::Close, command::StartDrag, command::BeginResize, command::Maximized,
    command::Minimized, command::Screenshot>;

struct WindowInfo {
    std::optional<bool> maximized;  // nullopt where the shell cannot tell
    bool focused = true;
    float pixels_per_point = 1;
};

// What custom-painted widgets announce about themselves each frame: the tree
// a screen reader is served from.
using AccessRole = platform::AccessibleRole;
struct AccessNode {
    ImGuiID id = 0;
    AccessRole role = AccessRole::Label;
    std::string label;
    ImVec2 min, max;
    bool enabled = true;
    bool focused = false;  // keyboard focus
    std::optional<bool> checked;
    std::string value;  // a text field's text, empty when it is secret
    bool secret = false;
};

// A font as the panels ask for it: family and size in points.
struct FontChoice {
    ImFont* font = nullptr;
    float size = 0;
};

class GuiContext {
public:
    using FontInstaller = std::function<void(GuiContext&, ImFontAtlas&, float density)>;

    explicit GuiContext(std::shared_ptr<TextureBackend> textures);
    ~GuiContext();
    GuiContext(const GuiContext&) = delete;
    GuiContext& operator=(const GuiContext&) = delete;

    ImGuiContext* imgui() const { return imgui_; }
    Memory& memory() { return memory_; }
    ImageLoader& images() { return *images_; }

    TextureHandle load_texture(std::string name, const RgbaImage& image, const TextureOptions& options);
    TextureBackend& texture_backend() { return *textures_; }

    // Built in place in the queue: GCC 12 reads a moved temporary variant as
    // maybe uninitialised and warns at every call.
    template <typename Command> void send_viewport_command(Command command)
    {
        commands_.emplace_back(std::in_place_type<Command>, std::move(command));
    }
    std::vector<ViewportCommand> take_viewport_commands();

    const WindowInfo& window() const { return window_; }
    void set_window_info(const WindowInfo& info) { window_ = info; }

    RepaintHandle repaint_handle() const { return repaint_; }
    void request_repaint() { repaint_->request_repaint(); }
    void request_repaint_after(std::chrono::nanoseconds delay) { repaint_->request_repaint_after(delay); }

    // Called by each widget as it is drawn, in its window; a focus request of
    // assistive technology for it is applied here.
    void announce(AccessNode node);
    // A modal dialog begins: what was announced before it lies behind its
    // backdrop, out of reach of pointer and keyboard, and leaves the tree.
    void announce_modal_begins() { access_.clear(); }
    const std::vector<AccessNode>& accessibility() const { return access_; }

    // What assistive technology asked of widgets, for the next frame: each
    // widget takes its own; what no widget takes goes with that frame.
    void queue_access_requests(std::vector<platform::AccessRequest> requests);
    // The request of this kind for the widget, removed; its text for SetValue.
    std::optional<std::string> take_access_request(ImGuiID widget, platform::AccessRequestKind kind);

    // Fonts: the installer bakes the atlas at the display's density and
    // registers each (family, size) it baked; it may build the atlas itself.
    void set_font_installer(FontInstaller installer);
    // Watches each finished frame: true when the atlas must be built again
    // before the next one (the text needed glyphs it lacks).
    using AtlasWatch = std::function<bool(const ImDrawData&)>;
    void set_atlas_watch(AtlasWatch watch) { atlas_watch_ = std::move(watch); }
    void register_font(const std::string& family, float size, ImFont* font);
    // The baked font of the family nearest in size (the next larger one
    // first), drawn at the asked size. nullptr font for an unknown family.
    FontChoice font(std::string_view family, float size) const;

    // The part of the screen that panels have not taken yet.
    ImVec2 free_min() const { return free_min_; }
    ImVec2 free_max() const { return free_max_; }
    void take_top(float height) { free_min_.y = std::min(free_min_.y + height, free_max_.y); }

    // Where the dialog of this frame lies, once it is drawn: what floats
    // over the window keeps clear of it.
    void set_dialog_area(const ImRect& area) { dialog_area_ = area; }
    std::optional<ImRect> dialog_area() const { return dialog_area_; }

    // One frame: begin (display size in points), the caller draws, end.
    void begin_frame(ImVec2 display_size, float pixels_per_point, float delta_seconds);
    ImDrawData* end_frame();

private:
    void rebuild_fonts(float density);

    ImGuiContext* imgui_;
    std::shared_ptr<TextureBackend> textures_;
    std::unique_ptr<ImageLoader> images_;
    Memory memory_;
    std::vector<ViewportCommand> commands_;
    WindowInfo window_;
    RepaintHandle repaint_ = std::make_shared<RepaintSignal>();
    std::vector<AccessNode> access_;
    std::vector<platform::AccessRequest> access_requests_, next_access_requests_;
    FontInstaller font_installer_;
    AtlasWatch atlas_watch_;
    bool atlas_stale_ = false;
    std::map<std::string, std::map<float, ImFont*>, std::less<>> fonts_;
    float font_density_ = 0;  // 0: the atlas must be built
    ImVec2 free_min_, free_max_;
    std::optional<ImRect> dialog_area_;
    std::vector<ImGuiInputEvent> later_;  // input held back for the next frames
};

// Makes the following toolkit calls use the font; restores on scope exit.
class FontScope {
public:
    FontScope(FontChoice choice);
    ~FontScope();
    FontScope(const FontScope&) = delete;
    FontScope& operator=(const FontScope&) = delete;

private:
    ImFont* font_;
    float saved_scale_ = 1;
};

}  // namespace halvex::ui
