#pragma once
// Images addressed by name ("bytes://..."), decoded by the installed loaders
// (PNG, SVG) and kept as textures at the pixel size they are drawn at.

#include "base/error.hpp"
#include "ui/shell/textures.hpp"

#include <cstdint>
#include <imgui.h>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <tuple>

namespace halvex::ui {

class GuiContext;

class ImageLoader {
public:
    explicit ImageLoader(GuiContext& context)
        : context_(context)
    {
    }

    // Makes the bytes available under the name; static data, not copied.
    void include_bytes(std::string uri, std::span<const std::uint8_t> bytes);
    bool has(std::string_view uri) const { return bytes_.contains(uri); }
    void install_loaders() { loaders_installed_ = true; }

    // The image rendered at width x height pixels. Errors for an unknown name,
    // bytes no loader reads, or loaders not installed.
    Result<TextureHandle> texture(std::string_view uri, int width, int height);
    void forget_textures() { textures_.clear(); }

private:
    GuiContext& context_;
    bool loaders_installed_ = false;
    std::map<std::string, std::span<const std::uint8_t>, std::less<>> bytes_;
    std::map<std::tuple<std::string, int, int>, TextureHandle> textures_;
};

// Paints the named image into the rectangle with a tint; nothing when it
// cannot be loaded.
void paint_image(GuiContext& context, ImDrawList* painter, std::string_view uri, ImVec2 min, ImVec2 max, ImU32 tint);
// Adds the image as a widget of the given size at the layout's next place.
void image(GuiContext& context, std::string_view uri, ImVec2 size, ImU32 tint = IM_COL32_WHITE);

}  // namespace halvex::ui
