#include "support/headless_gui.hpp"

#include <algorithm>
#include <cstdint>

namespace halvex::test {

ImTextureID HeadlessTextures::create(const ui::RgbaImage& image, const ui::TextureOptions&)
{
    images_.push_back(image);
    // Ids start at 1, since 0 is ImGui's null texture. Images stay in the list after destroy(), so
    // ids are not reused.
    return reinterpret_cast<ImTextureID>(static_cast<std::intptr_t>(images_.size()));
}

void HeadlessTextures::destroy(ImTextureID)
{
    ++destroyed_;
}

void HeadlessTextures::upload_font_atlas(ImFontAtlas& atlas)
{
    unsigned char* pixels = nullptr;
    int w = 0, h = 0;
    // This call builds the atlas, which ImGui needs before the first frame; the pixels are not
    // kept. The id -1 makes image() return null for font triangles.
    atlas.GetTexDataAsRGBA32(&pixels, &w, &h);
    atlas.SetTexID(reinterpret_cast<ImTextureID>(static_cast<std::intptr_t>(-1)));
}

const ui::RgbaImage* HeadlessTextures::image(ImTextureID id) const
{
    auto index = reinterpret_cast<std::intptr_t>(id);
    if (index < 1 || index > static_cast<std::intptr_t>(images_.size())) return nullptr;
    return &images_[index - 1];
}

bool FrameOutput::painted_inside(ImVec2 min, ImVec2 max, ImU32 colour) const
{
    // The 0.01 margin absorbs float rounding at the edges.
    auto inside = [&](ImVec2 p) {
        return p.x >= min.x - 0.01f && p.y >= min.y - 0.01f && p.x <= max.x + 0.01f && p.y <= max.y + 0.01f;
    };
    return std::any_of(triangles.begin(), triangles.end(),
        [&](const PaintedTriangle& t) { return t.colour == colour && inside(t.a) && inside(t.b) && inside(t.c); });
}

const ui::AccessNode* FrameOutput::node(std::string_view label) const
{
    // The first of equal labels wins. The pointer is good only as long as this FrameOutput's list.
    for (const auto& n : accessibility)
        if (n.label == label) return &n;
    return nullptr;
}

HeadlessGui::HeadlessGui(ImVec2 screen, float pixels_per_point)
    : textures_(std::make_shared<HeadlessTextures>())
    , context_(textures_)
    , screen_(screen)
{
    window_.pixels_per_point = pixels_per_point;
    window_.maximized = false;
    ImGuiIO& io = ImGui::GetIO();
    io.BackendFlags |= ImGuiBackendFlags_HasMouseCursors;
    io.ClipboardUserData = this;
    io.GetClipboardTextFn = [](void* self) -> const char* {
        auto& clip = static_cast<HeadlessGui*>(self)->clipboard_;
        return clip ? clip->c_str() : nullptr;
    };
    io.SetClipboardTextFn = [](void* self, const char* text) { static_cast<HeadlessGui*>(self)->clipboard_ = text; };
    io.AddFocusEvent(true);
}

void HeadlessGui::move_mouse(ImVec2 position)
{
    // ImGui's current context is global, so with two HeadlessGui objects input could reach the
    // wrong one without this.
    ImGui::SetCurrentContext(context_.imgui());
    ImGui::GetIO().AddMousePosEvent(position.x, position.y);
}

void HeadlessGui::press(ImVec2 position, ImGuiMouseButton button)
{
    move_mouse(position);
    ImGui::GetIO().AddMouseButtonEvent(button, true);
}

void HeadlessGui::release(ImVec2 position, ImGuiMouseButton button)
{
    move_mouse(position);
    ImGui::GetIO().AddMouseButtonEvent(button, false);
}

void HeadlessGui::click(ImVec2 position, ImGuiMouseButton button)
{
    press(position, button);
    ImGui::GetIO().AddMouseButtonEvent(button, false);
}

void HeadlessGui::key(ImGuiKey key, bool down)
{
    ImGui::SetCurrentContext(context_.imgui());
    ImGui::GetIO().AddKeyEvent(key, down);
}

void HeadlessGui::tap_key(ImGuiKey k)
{
    key(k, true);
    key(k, false);
}

void HeadlessGui::scroll(ImVec2 position, float lines)
{
    move_mouse(position);
    ImGui::GetIO().AddMouseWheelEvent(0, lines);
}

void HeadlessGui::type_text(const std::string& utf8)
{
    ImGui::SetCurrentContext(context_.imgui());
    ImGui::GetIO().AddInputCharactersUTF8(utf8.c_str());
}

void HeadlessGui::type_keys(const std::string& ascii)
{
    ImGui::SetCurrentContext(context_.imgui());
    ImGuiIO& io = ImGui::GetIO();
    for (char c : ascii) {
        auto u = static_cast<unsigned char>(c);
        ImGuiKey k = ImGuiKey_None;
        if (u >= 'a' && u <= 'z') k = static_cast<ImGuiKey>(ImGuiKey_A + (u - 'a'));
        if (u >= 'A' && u <= 'Z') k = static_cast<ImGuiKey>(ImGuiKey_A + (u - 'A'));
        if (u >= '0' && u <= '9') k = static_cast<ImGuiKey>(ImGuiKey_0 + (u - '0'));
        if (u == ' ') k = ImGuiKey_Space;
        bool shift = u >= 'A' && u <= 'Z';
        if (shift) {
            io.AddKeyEvent(ImGuiMod_Shift, true);
            io.AddKeyEvent(ImGuiKey_LeftShift, true);
        }
        if (k != ImGuiKey_None) io.AddKeyEvent(k, true);
        io.AddInputCharacter(u);
        if (k != ImGuiKey_None) io.AddKeyEvent(k, false);
        if (shift) {
            io.AddKeyEvent(ImGuiMod_Shift, false);
            io.AddKeyEvent(ImGuiKey_LeftShift, false);
        }
    }
}

FrameOutput HeadlessGui::frame(const std::function<void(ui::GuiContext&)>& draw)
{
    context_.set_window_info(window_);
    // A fixed step of 1/60 s keeps ImGui's timing independent of real time.
    context_.begin_frame(screen_, window_.pixels_per_point, 1.f / 60);
    draw(context_);
    FrameOutput out;
    out.cursor = ImGui::GetMouseCursor();
    ImDrawData* data = context_.end_frame();
    out.commands = context_.take_viewport_commands();
    out.accessibility = context_.accessibility();
    for (int l = 0; l < data->CmdListsCount; ++l) {
        const ImDrawList* list = data->CmdLists[l];
        for (const ImDrawCmd& cmd : list->CmdBuffer) {
            if (cmd.UserCallback) continue;
            for (unsigned i = 0; i + 2 < cmd.ElemCount; i += 3) {
                // Indices count from the command's VtxOffset: with IdxOffset 6, i = 3 and
                // VtxOffset 100, corner a is vertex IdxBuffer[9] + 100. Clip rectangles are not
                // applied.
                const ImDrawVert& a = list->VtxBuffer[list->IdxBuffer[cmd.IdxOffset + i] + cmd.VtxOffset];
                const ImDrawVert& b = list->VtxBuffer[list->IdxBuffer[cmd.IdxOffset + i + 1] + cmd.VtxOffset];
                const ImDrawVert& c = list->VtxBuffer[list->IdxBuffer[cmd.IdxOffset + i + 2] + cmd.VtxOffset];
                out.triangles.push_back({ a.pos, b.pos, c.pos, a.uv, b.uv, c.uv, a.col, cmd.TextureId });
            }
        }
    }
    return out;
}

std::vector<FrameOutput> HeadlessGui::frames(int n, const std::function<void(ui::GuiContext&)>& draw)
{
    std::vector<FrameOutput> out;
    for (int i = 0; i < n; ++i)
        out.push_back(frame(draw));
    return out;
}

FrameOutput last_of_frames(int n, const std::function<FrameOutput()>& frame)
{
    FrameOutput out;
    for (int i = 0; i < n; ++i)
        out = frame();
    return out;
}

ImRect window_rect(const char* name)
{
    ImGuiWindow* window = ImGui::FindWindowByName(name);
    return window && window->Active ? window->Rect() : ImRect {};
}

}  // namespace halvex::test
