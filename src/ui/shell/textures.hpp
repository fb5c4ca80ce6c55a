#pragma once
// Textures of the window: the renderer uploads them, a handle keeps one alive.

#include "ui/shell/image.hpp"

#include <imgui.h>
#include <memory>
#include <string>

namespace halvex::ui {

struct TextureOptions {
    bool linear = true;  // linear filtering, else nearest
    bool repeat = false;  // repeat wrapping on both axes, else clamp to edge
    bool premultiplied = false;  // colour already multiplied by alpha
};

// The renderer's side: OpenGL in the window, a stand-in in the headless tests.
class TextureBackend {
public:
    virtual ~TextureBackend() = default;
    virtual ImTextureID create(const RgbaImage& image, const TextureOptions& options) = 0;
    virtual void destroy(ImTextureID id) = 0;
    // Uploads the toolkit's font atlas (after it was rebuilt).
    virtual void upload_font_atlas(ImFontAtlas& atlas) = 0;
    // A draw callback after which the draw list blends premultiplied colour,
    // until ImDrawCallback_ResetRenderState; nullptr where there is none.
    virtual ImDrawCallback premultiplied_blend() const { return nullptr; }
};

class Texture {
public:
    Texture(std::weak_ptr<TextureBackend> backend, ImTextureID id, std::string name, int width, int height,
        TextureOptions options);
    ~Texture();
    Texture(const Texture&) = delete;
    Texture& operator=(const Texture&) = delete;

    ImTextureID id() const { return id_; }
    const std::string& name() const { return name_; }
    ImVec2 size() const { return { static_cast<float>(width_), static_cast<float>(height_) }; }
    const TextureOptions& options() const { return options_; }

private:
    std::weak_ptr<TextureBackend> backend_;  // gone once the renderer is shut down
    ImTextureID id_;
    std::string name_;
    int width_, height_;
    TextureOptions options_;
};

using TextureHandle = std::shared_ptr<const Texture>;

}  // namespace halvex::ui
