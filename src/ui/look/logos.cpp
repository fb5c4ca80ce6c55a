#include "ui/look/logos.hpp"

#include "ui/shell/embedded.hpp"
#include "ui/shell/images.hpp"

#include <array>
#include <cstdlib>

namespace halvex::ui {
namespace {

constexpr std::array<std::string_view, 3> icon_uris = {
    "bytes://../../../assets/logos/icon-square-brackets.svg",
    "bytes://../../../assets/logos/icon-parentheses.svg",
    "bytes://../../../assets/logos/icon-angle-brackets.svg",
};
constexpr std::array<std::string_view, 3> wordmark_uris = {
    "bytes://../../../assets/logos/lockup-square-brackets.svg",
    "bytes://../../../assets/logos/lockup-parentheses.svg",
    "bytes://../../../assets/logos/lockup-angle-brackets.svg",
};

}  // namespace

std::string_view logo_icon_uri(unsigned variant)
{
    return icon_uris[variant % 3];
}
std::string_view logo_wordmark_uri(unsigned variant)
{
    return wordmark_uris[variant % 3];
}

void install_image_loaders(GuiContext& context)
{
    ImageLoader& images = context.images();
    images.install_loaders();
    images.include_bytes(std::string(icon_uris[0]), embedded::logo_icon_square_brackets());
    images.include_bytes(std::string(icon_uris[1]), embedded::logo_icon_parentheses());
    images.include_bytes(std::string(icon_uris[2]), embedded::logo_icon_angle_brackets());
    images.include_bytes(std::string(wordmark_uris[0]), embedded::logo_lockup_square_brackets());
    images.include_bytes(std::string(wordmark_uris[1]), embedded::logo_lockup_parentheses());
    images.include_bytes(std::string(wordmark_uris[2]), embedded::logo_lockup_angle_brackets());
}

RgbaImage window_icon()
{
    // Built into the program and checked by the tests: it always decodes.
    auto icon = decode_png(embedded::window_icon_png());
    if (!icon) std::abort();
    return std::move(*icon);
}

void wordmark_logo(GuiContext& context, int variant, float width)
{
    ImVec2 size { width, width / 7.375f };
    image(context, logo_wordmark_uri(static_cast<unsigned>(variant) % 3), size);
    context.announce(
        { ImGui::GetItemID(), AccessRole::Image, "Halvex Software", ImGui::GetItemRectMin(), ImGui::GetItemRectMax() });
}

}  // namespace halvex::ui
