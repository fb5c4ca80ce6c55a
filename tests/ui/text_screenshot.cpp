// Text in the real window under an X server (the Windows build under Wine):
// small texts of the window's text styles, and a bold name in letters the
// heading font lacks, each held against the same text rasterised straight
// from the font at its pixel size.

#include "base/utf.hpp"
#include "support/glyph_reference.hpp"
#include "support/gui_showcase.hpp"
#include "support/screenshot.hpp"
#include "ui/app.hpp"
#include "ui/look/theme.hpp"
#include "ui/shell/containers.hpp"
#include "ui/shell/embedded.hpp"
#include "ui/shell/image.hpp"
#include "ui/shell/native_shell.hpp"
#include "ui/widgets/text.hpp"

#include <cmath>
#include <filesystem>
#include <gtest/gtest.h>

namespace halvex::ui {
namespace {

struct TextCase {
    std::string text;
    std::string style;
    std::string_view family;
    std::vector<test::FontData> faces;  // where its glyphs come from, in order
};

std::vector<TextCase> cases()
{
    using namespace embedded;
    return {
        // The running label of a row, the progress percentage, a field's
        // error, the activity log's times, a dialog's detail and bold names
        // in Cyrillic, which Space Grotesk lacks.
        { "UPDATING", "overline", family_monospace, { font_plex_mono() } },
        { "42%", "Small", family_proportional, { font_manrope() } },
        { "Choose a folder you can write to.", "Small", family_proportional, { font_manrope() } },
        { "12:04:31", "caption", family_monospace, { font_plex_mono() } },
        { "This deletes the plugin files.", "Body", family_proportional, { font_manrope() } },
        { "\u0416\u0430\u0440 Synth", "h3", family_heading, { font_space_grotesk(), font_manrope_semibold() } },
        { "\u0416\u0430\u0440", "h3", family_heading, { font_space_grotesk(), font_manrope_semibold() } },
    };
}

std::u32string code_points(std::string_view text)
{
    std::u32string out;
    for (std::size_t i = 0; i < text.size();)
        if (auto c = decode_utf8(text, i)) out += *c;
    return out;
}

// Where each case's text starts, in points: off the pixel grid, as the
// layout's centring and alignment leave texts.
ImVec2 text_origin(std::size_t i)
{
    return { 40.37f, 40.61f + 36.f * static_cast<float>(i) };
}

class TextApp : public AppObject {
public:
    TextApp(GuiContext& context, std::string shot, float& scale)
        : shot_(std::move(shot))
        , scale_(scale)
    {
        test::prepare_showcase(context);
    }

    void update(GuiContext& context) override
    {
        ++frames_;
        begin_central_panel(context, { rgb(0x000000), 0 });
        auto all = cases();
        for (std::size_t i = 0; i < all.size(); ++i) {
            ImGui::SetCursorScreenPos(text_origin(i));
            label(context, styled_text(context, all[i].text, all[i].style, all[i].family, IM_COL32_WHITE));
        }
        end_panel();
        // Frame 2 draws the letters the first one needed; 3 is shot.
        if (frames_ == 3) {
            scale_ = context.window().pixels_per_point;
            context.send_viewport_command(command::Screenshot { shot_ });
        }
        if (frames_ == 4) context.send_viewport_command(command::Close {});
        context.request_repaint();
    }

private:
    std::string shot_;
    float& scale_;
    int frames_ = 0;
};

TEST(TextWindow, SmallTextsAndABoldNameInOtherLettersAreDrawnAsTheFontsDrawThem)
{
    std::filesystem::create_directories("screenshots");
    const std::string path = "screenshots/text-styles.png";
    std::filesystem::remove(path);
    float scale = 0;
    auto result = run_native("Halvex Manager", main_window_options(),
        [&](CreationContext& c) { return std::make_unique<TextApp>(c.gui, path, scale); });
    ASSERT_TRUE(result) << result.error().message;
    auto image = decode_png(test::read_bytes(path));
    ASSERT_TRUE(image) << "no screenshot at " << path;
    ASSERT_GT(scale, 0);

    Theme look = toolkit_dark_theme();
    apply_theme(look);
    auto style_size = [&](std::string_view style) {
        for (const TextStyle& s : look.text_styles)
            if (s.name == style) return s.size;
        ADD_FAILURE() << "no text style " << style;
        return 14.f;
    };
    // Where the reference of a case's text lies in the screenshot, give or
    // take the shift the comparison searches.
    const int margin = 3;
    auto crop = [&](std::size_t i) {
        ImVec2 at = text_origin(i);
        return std::pair { static_cast<int>(std::lround(at.x * scale)) - margin,
            static_cast<int>(std::lround(at.y * scale)) - margin - 2 };
    };
    // Crisp text lands on the reference within the blending's rounding; a
    // glyph resampled or drawn between pixels strays by a seventh of its ink
    // and more.
    constexpr float crisp = 0.05f;
    auto all = cases();
    for (std::size_t i = 0; i < all.size(); ++i) {
        const TextCase& c = all[i];
        test::Coverage reference
            = test::reference_line(c.faces, style_size(c.style) * scale, code_points(c.text), margin);
        auto [x, y] = crop(i);
        EXPECT_LT(test::difference_from(*image, x, y, reference, 3), crisp) << c.text << " in " << c.style;
    }

    // The measure tells the weights apart: the Cyrillic name is not drawn
    // in Manrope Regular.
    test::Coverage regular = test::reference_line(std::vector<test::FontData> { embedded::font_manrope() },
        style_size(all.back().style) * scale, code_points(all.back().text), margin);
    auto [x, y] = crop(all.size() - 1);
    EXPECT_GT(test::difference_from(*image, x, y, regular, 3), crisp);
}

}  // namespace
}  // namespace halvex::ui
