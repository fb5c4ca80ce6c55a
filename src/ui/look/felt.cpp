#include "ui/look/felt.hpp"

#include "ui/shell/embedded.hpp"

namespace halvex::ui {

TextureHandle create_felt_texture(GuiContext& context)
{
    // Drawn at build time: the pattern is the same bytes every run.
    auto bytes = embedded::felt_texture_rgba();
    RgbaImage image { felt_size, felt_size, { bytes.begin(), bytes.end() } };
    auto handle
        = context.load_texture("felt", image, TextureOptions { .linear = true, .repeat = true, .premultiplied = true });
    context.memory().insert(fixed_id("halvex.felt"), handle);
    return handle;
}

void paint_felt_background(GuiContext& context, ImDrawList* painter, ImVec2 min, ImVec2 max)
{
    auto* handle = context.memory().get<TextureHandle>(fixed_id("halvex.felt"));
    if (!handle || !*handle) return;
    ImDrawCallback blend = context.texture_backend().premultiplied_blend();
    if (blend) painter->AddCallback(blend, nullptr);
    painter->AddImage((*handle)->id(), min, max, { min.x / felt_size, min.y / felt_size },
        { max.x / felt_size, max.y / felt_size }, IM_COL32_WHITE);
    if (blend) painter->AddCallback(ImDrawCallback_ResetRenderState, nullptr);
}

}  // namespace halvex::ui
