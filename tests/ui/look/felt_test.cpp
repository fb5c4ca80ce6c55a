/*
 * Checks the felt texture from its generated bytes to its painted triangles. The generator's
 * output is compared with a second run, a fixed digest and the embedded copy, and then examined
 * for faintness and for strokes at the tile's edges. The painting tests use a headless GUI, where
 * the texture has to be created before the background can be painted with it.
 */
#include "crypto/sha256.hpp"
#include "support/headless_gui.hpp"
#include "ui/look/felt.hpp"
#include "ui/shell/embedded.hpp"

#include <algorithm>
#include <gtest/gtest.h>

namespace halvex::ui {
namespace {

std::string digest(const std::vector<std::uint8_t>& bytes)
{
    return crypto::to_lower_hex(crypto::sha256(std::span<const std::uint8_t>(bytes)));
}

TEST(Felt, PixelsAreTheSameOnEveryRunAndOnBothTargets)
{
    auto first = felt_pixels();
    auto second = felt_pixels();
    ASSERT_EQ(first.size(), 256u * 256u * 4u);
    EXPECT_EQ(first, second);
    // This pins every byte, so a deliberate change to the generator needs a new digest here and a
    // rebuilt embedded texture.
    EXPECT_EQ(digest(first), "3047e8ef123a56783a1d9526d96c70dbbf26bd3ed5b5a05b3f7f5450c9132f3a");
    // What the program shows was drawn at build time: the same bytes.
    auto built = embedded::felt_texture_rgba();
    EXPECT_EQ(digest({ built.begin(), built.end() }), digest(first));
}

TEST(Felt, FibresAreFaintPremultipliedAndBothLightAndDark)
{
    auto pixels = felt_pixels();
    int max_alpha = 0, light = 0, dark = 0;
    for (std::size_t i = 0; i < pixels.size(); i += 4) {
        int a = pixels[i + 3];
        max_alpha = std::max(max_alpha, a);
        EXPECT_LE(pixels[i], a) << "colour above alpha is not premultiplied";
        EXPECT_TRUE(pixels[i] == pixels[i + 1] && pixels[i] == pixels[i + 2]);
        // Light means a grey above half its alpha: at alpha 10, a value of 6 counts as light, 0 as
        // dark, and 5 as neither.
        if (a > 0 && pixels[i] * 2 > a) ++light;
        if (a > 0 && pixels[i] == 0) ++dark;
    }
    EXPECT_LE(max_alpha, 14);
    EXPECT_GT(max_alpha, 0);
    EXPECT_GT(light, 1000);
    EXPECT_GT(dark, 1000);
}

TEST(Felt, StrokesWrapAroundTheEdges)
{
    // A stroke that runs off one edge goes on at the opposite one: both the
    // first and the last row and column carry fibres, so the tiles meet.
    std::uint32_t state = 718;
    // felt_layer takes the state by reference and advances it, which the last check confirms; an
    // unchanged state would make the next layer a repeat of this one.
    FeltField field = felt_layer(state);
    auto row_sum = [&](int r) {
        float s = 0;
        for (int c = 0; c < felt_size; ++c)
            s += field[r * felt_size + c];
        return s;
    };
    auto column_sum = [&](int c) {
        float s = 0;
        for (int r = 0; r < felt_size; ++r)
            s += field[r * felt_size + c];
        return s;
    };
    EXPECT_GT(row_sum(0), 1.f);
    EXPECT_GT(row_sum(255), 1.f);
    EXPECT_GT(column_sum(0), 1.f);
    EXPECT_GT(column_sum(255), 1.f);
    EXPECT_NE(state, 718u);
}

TEST(Felt, PaintedAnchoredToTheWindowOriginWhateverTheRectangle)
{
    test::HeadlessGui gui;
    auto handle = create_felt_texture(gui.context());
    ASSERT_EQ(gui.textures().image(handle->id())->pixels, felt_pixels());
    EXPECT_TRUE(handle->options().repeat);
    EXPECT_TRUE(handle->options().premultiplied);
    auto out = gui.frame([&](GuiContext& c) {
        paint_felt_background(c, ImGui::GetBackgroundDrawList(), { 100, 50 }, { 612, 306 });
    });
    // Without this flag the test would pass when no triangle uses the felt texture.
    bool found = false;
    for (const auto& t : out.triangles) {
        if (t.texture != handle->id()) continue;
        found = true;
        for (auto [p, uv] : { std::pair { t.a, t.uv_a }, std::pair { t.b, t.uv_b }, std::pair { t.c, t.uv_c } }) {
            // One tile covers 256 points counted from the window's origin: x = 100 maps to
            // 0.390625, not 0, and x = 612 to 2.390625, which needs the repeat option.
            EXPECT_FLOAT_EQ(uv.x, p.x / 256);
            EXPECT_FLOAT_EQ(uv.y, p.y / 256);
        }
    }
    EXPECT_TRUE(found);
}

TEST(Felt, NothingPaintedWithoutTheTexture)
{
    // create_felt_texture is not called here, and painting must then add nothing, not even an
    // untextured rectangle.
    test::HeadlessGui gui;
    auto out = gui.frame([&](GuiContext& c) {
        paint_felt_background(c, ImGui::GetBackgroundDrawList(), { 0, 0 }, { 1280, 800 });
    });
    EXPECT_TRUE(out.triangles.empty());
}

}  // namespace
}  // namespace halvex::ui
