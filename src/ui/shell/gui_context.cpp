#include "ui/shell/gui_context.hpp"

#include "ui/shell/images.hpp"
#include "ui/shell/input_frames.hpp"

#include <algorithm>
#include <imgui_internal.h>

namespace halvex::ui {

ImGuiID fixed_id(std::string_view name)
{
    return ImHashStr(name.data(), name.size(), 0x48414c56);
}

Texture::Texture(std::weak_ptr<TextureBackend> backend, ImTextureID id, std::string name, int width, int height,
    TextureOptions options)
    : backend_(std::move(backend))
    , id_(id)
    , name_(std::move(name))
    , width_(width)
    , height_(height)
    , options_(options)
{
}

Texture::~Texture()
{
    if (auto backend = backend_.lock()) backend->destroy(id_);
}

GuiContext::GuiContext(std::shared_ptr<TextureBackend> textures)
    : imgui_(ImGui::CreateContext())
    , textures_(std::move(textures))
    , images_(std::make_unique<ImageLoader>(*this))
{
    ImGui::SetCurrentContext(imgui_);
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;  // nothing of the window is saved between runs
    io.LogFilename = nullptr;
    io.ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard;
    // The frames take their input as input_events_for_frame decides: the
    // toolkit's own spreading takes typed text a key a frame.
    io.ConfigInputTrickleEventQueue = false;
    // Ctrl+Tab would open the toolkit's switcher of its inner windows (the
    // panels of one screen) over the whole window: no key of this program.
    imgui_->ConfigNavWindowingKeyNext = ImGuiKey_None;
    imgui_->ConfigNavWindowingKeyPrev = ImGuiKey_None;
}

GuiContext::~GuiContext()
{
    images_->forget_textures();
    ImGui::DestroyContext(imgui_);
}

TextureHandle GuiContext::load_texture(std::string name, const RgbaImage& image, const TextureOptions& options)
{
    ImTextureID id = textures_->create(image, options);
    return std::make_shared<const Texture>(textures_, id, std::move(name), image.width, image.height, options);
}

std::vector<ViewportCommand> GuiContext::take_viewport_commands()
{
    std::vector<ViewportCommand> out;
    out.swap(commands_);
    return out;
}

void GuiContext::announce(AccessNode node)
{
    // Inside a disabled scope (a switched-off folder row) a widget ignores
    // input whatever its own state: it is announced as unavailable too.
    if (imgui_->CurrentItemFlags & ImGuiItemFlags_Disabled) node.enabled = false;
    if (node.enabled && take_access_request(node.id, platform::AccessRequestKind::Focus)) {
        ImGuiWindow* window = ImGui::GetCurrentWindow();
        ImGui::FocusWindow(window);
        ImGui::SetFocusID(node.id, window);
        // Shown as keyboard focus, as if reached with the keyboard.
        imgui_->NavDisableHighlight = false;
        imgui_->NavDisableMouseHover = true;
        node.focused = window_.focused;
        request_repaint();
    }
    access_.push_back(std::move(node));
}

void GuiContext::queue_access_requests(std::vector<platform::AccessRequest> requests)
{
    for (auto& r : requests)
        next_access_requests_.push_back(std::move(r));
}

std::optional<std::string> GuiContext::take_access_request(ImGuiID widget, platform::AccessRequestKind kind)
{
    if (widget == 0) return std::nullopt;
    auto it = std::find_if(access_requests_.begin(), access_requests_.end(),
        [&](const platform::AccessRequest& r) { return r.widget == widget && r.kind == kind; });
    if (it == access_requests_.end()) return std::nullopt;
    std::string value = std::move(it->value);
    access_requests_.erase(it);
    return value;
}

void GuiContext::set_font_installer(FontInstaller installer)
{
    font_installer_ = std::move(installer);
    font_density_ = 0;
}

void GuiContext::register_font(const std::string& family, float size, ImFont* font)
{
    fonts_[family][size] = font;
}

FontChoice GuiContext::font(std::string_view family, float size) const
{
    auto it = fonts_.find(family);
    if (it == fonts_.end() || it->second.empty()) return { nullptr, size };
    auto larger = it->second.lower_bound(size);
    if (larger == it->second.end()) --larger;
    return { larger->second, size };
}

void GuiContext::rebuild_fonts(float density)
{
    ImFontAtlas& atlas = *ImGui::GetIO().Fonts;
    atlas.Clear();
    fonts_.clear();
    if (font_installer_) font_installer_(*this, atlas, density);
    if (!atlas.IsBuilt()) {
        if (atlas.Fonts.empty()) atlas.AddFontDefault();
        atlas.Build();
    }
    textures_->upload_font_atlas(atlas);
    font_density_ = density;
    atlas_stale_ = false;
}

void GuiContext::begin_frame(ImVec2 display_size, float pixels_per_point, float delta_seconds)
{
    ImGui::SetCurrentContext(imgui_);
    window_.pixels_per_point = pixels_per_point;
    if (font_density_ != pixels_per_point) {
        rebuild_fonts(pixels_per_point);
        images_->forget_textures();  // rendered for the old density
    } else if (atlas_stale_) {
        rebuild_fonts(pixels_per_point);
    }
    ImGuiIO& io = ImGui::GetIO();
    io.DisplaySize = display_size;
    io.DisplayFramebufferScale = { pixels_per_point, pixels_per_point };
    io.DeltaTime = std::max(delta_seconds, 1e-4f);
    access_.clear();
    access_requests_ = std::move(next_access_requests_);
    next_access_requests_.clear();
    free_min_ = { 0, 0 };
    free_max_ = display_size;
    dialog_area_.reset();
    // What this frame does not take waits at the head of the queue.
    ImVector<ImGuiInputEvent>& queue = imgui_->InputEventsQueue;
    int taken = input_events_for_frame(*imgui_);
    later_.assign(queue.begin() + taken, queue.end());
    queue.resize(taken);
    ImGui::NewFrame();
    for (const ImGuiInputEvent& e : later_)  // after anything the frame left (nothing: it takes all)
        queue.push_back(e);
}

ImDrawData* GuiContext::end_frame()
{
    ImGui::SetCurrentContext(imgui_);
    ImGui::Render();
    ImDrawData* frame = ImGui::GetDrawData();
    if (atlas_watch_ && frame && atlas_watch_(*frame)) {
        atlas_stale_ = true;
        request_repaint();  // the next frame draws what this one could not
    }
    return frame;
}

FontScope::FontScope(FontChoice choice)
    : font_(choice.font)
{
    if (!font_) return;
    saved_scale_ = font_->Scale;
    font_->Scale = choice.size / font_->FontSize;
    ImGui::PushFont(font_);
}

FontScope::~FontScope()
{
    if (!font_) return;
    font_->Scale = saved_scale_;
    ImGui::PopFont();
}

}  // namespace halvex::ui
