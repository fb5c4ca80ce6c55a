#include "support/gui_showcase.hpp"

#include "ui/look/felt.hpp"
#include "ui/look/fonts.hpp"
#include "ui/look/logos.hpp"
#include "ui/look/theme.hpp"
#include "ui/shell/containers.hpp"
#include "ui/shell/images.hpp"

namespace halvex::test {

void prepare_showcase(ui::GuiContext& context)
{
    ui::install_fonts_and_theme(context);
    context.memory().insert(ui::fixed_id("showcase.felt"), ui::create_felt_texture(context));
    ui::install_image_loaders(context);
}

void draw_showcase(ui::GuiContext& context)
{
    ImDrawList* background = ImGui::GetBackgroundDrawList();
    ImVec2 screen = ImGui::GetIO().DisplaySize;
    background->AddRectFilled({ 0, 0 }, screen, ui::rgb(0x090C0E));
    ui::paint_felt_background(context, background, { 0, 0 }, screen);

    ui::begin_top_panel(context, "##title", 48, {});
    // Fetched after begin_top_panel(), as ImGui returns the list of the window now open.
    ImDrawList* painter = ImGui::GetWindowDrawList();
    // A line one unit thick centred on 47.5 fills the last row of the 48 high panel.
    painter->AddLine({ 0, 47.5f }, { screen.x, 47.5f }, ui::rgb(0x232B30));
    float cx = screen.x / 2;
    // The icon is 32 by 32, which leaves 8 above and below; at width 1280 it spans x 624 to 656.
    ui::paint_image(context, painter, ui::logo_icon_uri(0), { cx - 16, 8 }, { cx + 16, 40 }, ui::rgb(0xF2F4EE));
    ui::end_panel();

    ui::begin_central_panel(context, { std::nullopt, 24 });
    {
        ui::FontScope heading(context.font(ui::family_heading, 24));
        ImGui::TextUnformatted("Halvex Manager");
    }
    {
        ui::FontScope body(ui::text_style_font(context, "Body"));
        ImGui::TextUnformatted("Manrope Regular: install, update and repair your plug-ins.");
    }
    {
        ui::FontScope semibold(context.font(ui::family_semibold, 16));
        ImGui::TextUnformatted("Manrope SemiBold: Check for updates");
    }
    {
        ui::FontScope mono(ui::text_style_font(context, "Monospace"));
        ImGui::TextUnformatted("IBM Plex Mono: v1.4.2-beta.3  sha256 9f86d081");
    }
    ui::image(context, ui::logo_wordmark_uri(1), { 360, 360 / 7.375f });
    ui::end_panel();
}

}  // namespace halvex::test
