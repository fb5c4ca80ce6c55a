#include "ui/shell/images.hpp"

#include "ui/shell/gui_context.hpp"
#include "ui/shell/svg.hpp"

#include <cmath>
#include <imgui_internal.h>

namespace halvex::ui {

void ImageLoader::include_bytes(std::string uri, std::span<const std::uint8_t> bytes)
{
    std::erase_if(textures_, [&](const auto& entry) { return std::get<0>(entry.first) == uri; });
    bytes_[std::move(uri)] = bytes;
}

Result<TextureHandle> ImageLoader::texture(std::string_view uri, int width, int height)
{
    auto key = std::tuple { std::string(uri), width, height };
    if (auto it = textures_.find(key); it != textures_.end()) return it->second;
    auto found = bytes_.find(uri);
    if (found == bytes_.end())
        return std::unexpected(AppError::local("No image is known as " + std::string(uri) + "."));
    if (!loaders_installed_) return std::unexpected(AppError::local("No image loader is installed."));
    std::span<const std::uint8_t> bytes = found->second;
    std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    RgbaImage pixels;
    if (looks_like_svg(text)) {
        auto doc = TRY(parse_svg(text));
        pixels = rasterise_svg(doc, std::max(width, 1), std::max(height, 1));
    } else {
        pixels = TRY(decode_png(bytes));
    }
    auto handle = context_.load_texture(std::string(uri), pixels, TextureOptions {});
    textures_[key] = handle;
    return handle;
}

void paint_image(GuiContext& context, ImDrawList* painter, std::string_view uri, ImVec2 min, ImVec2 max, ImU32 tint)
{
    float ppp = context.window().pixels_per_point;
    int w = static_cast<int>(std::lround((max.x - min.x) * ppp));
    int h = static_cast<int>(std::lround((max.y - min.y) * ppp));
    if (w <= 0 || h <= 0) return;
    auto texture = context.images().texture(uri, w, h);
    if (!texture) return;
    painter->AddImage((*texture)->id(), min, max, { 0, 0 }, { 1, 1 }, tint);
}

void image(GuiContext& context, std::string_view uri, ImVec2 size, ImU32 tint)
{
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    ImRect bb(window->DC.CursorPos, { window->DC.CursorPos.x + size.x, window->DC.CursorPos.y + size.y });
    ImGui::ItemSize(bb);
    if (!ImGui::ItemAdd(bb, 0)) return;
    paint_image(context, window->DrawList, uri, bb.Min, bb.Max, tint);
}

}  // namespace halvex::ui
