#include "ui/shell/embedded.hpp"
#include "ui/shell/svg.hpp"

#include <gtest/gtest.h>

namespace halvex::ui {
namespace {

std::string_view text(std::span<const std::uint8_t> bytes)
{
    return { reinterpret_cast<const char*>(bytes.data()), bytes.size() };
}

struct Px {
    int r, g, b, a;
};

Px at(const RgbaImage& image, int x, int y)
{
    const auto* p = &image.pixels[(static_cast<std::size_t>(y) * image.width + x) * 4];
    return { p[0], p[1], p[2], p[3] };
}

TEST(Svg, SquareBracketIconRasterisesToItsShapes)
{
    auto doc = parse_svg(text(embedded::logo_icon_square_brackets()));
    ASSERT_TRUE(doc) << doc.error().message;
    EXPECT_EQ(doc->view_width, 400);
    EXPECT_EQ(doc->view_height, 400);
    RgbaImage image = rasterise_svg(*doc, 100, 100);
    ASSERT_EQ(image.pixels.size(), 100u * 100u * 4u);
    // Inside the left bracket's upright (x 48..92 of 400): opaque #F2F4EE.
    Px bar = at(image, 17, 50);
    EXPECT_EQ(bar.a, 255);
    EXPECT_EQ(bar.r, 0xF2);
    EXPECT_EQ(bar.g, 0xF4);
    EXPECT_EQ(bar.b, 0xEE);
    // Between the bracket and the H, and in the corners: transparent.
    EXPECT_EQ(at(image, 30, 50).a, 0);
    EXPECT_EQ(at(image, 2, 2).a, 0);
    EXPECT_EQ(at(image, 50, 40).a, 0);  // inside the H, above its bar
    EXPECT_EQ(at(image, 50, 50).a, 255);  // the H's bar across
    // At 50 pixels the upright's right edge (92 of 400) falls at x = 11.5:
    // that pixel is half covered, its colour stays the fill's.
    RgbaImage small = rasterise_svg(*doc, 50, 50);
    Px edge = at(small, 11, 25);
    EXPECT_NEAR(edge.a, 128, 1);
    EXPECT_EQ(edge.r, 0xF2);
    EXPECT_EQ(at(small, 10, 25).a, 255);
    EXPECT_EQ(at(small, 12, 25).a, 0);
}

TEST(Svg, EveryLogoReadsWithItsViewBox)
{
    struct Logo {
        std::span<const std::uint8_t> bytes;
        float width;
    } logos[] = {
        { embedded::logo_icon_square_brackets(), 400 },
        { embedded::logo_icon_parentheses(), 400 },
        { embedded::logo_icon_angle_brackets(), 400 },
        { embedded::logo_lockup_square_brackets(), 2950 },
        { embedded::logo_lockup_parentheses(), 2950 },
        { embedded::logo_lockup_angle_brackets(), 2950 },
    };
    for (const auto& logo : logos) {
        auto doc = parse_svg(text(logo.bytes));
        ASSERT_TRUE(doc) << doc.error().message;
        EXPECT_EQ(doc->view_width, logo.width);
        EXPECT_EQ(doc->view_height, 400);
        ASSERT_FALSE(doc->shapes.empty());
        for (const auto& shape : doc->shapes)
            EXPECT_EQ(shape.rgb, 0xF2F4EEu);
    }
}

TEST(Svg, FillRulesPathCommandsAndInheritance)
{
    // A square with a square hole: nonzero fills the hole when both run the
    // same way, evenodd never does. Relative commands, H and V, a curve.
    const char* doc_text = R"(<?xml version="1.0"?><!-- test -->
        <svg viewBox="0 0 10 10" fill="#00f"><g fill="#f00">
        <path fill-rule="evenodd" d="M0 0 H10 V10 H0 Z m3 3 h4 v4 h-4 z"/></g>
        <path d="M0 0 L1 0 L1 1 Z" fill="none"/>
        <circle cx="5" cy="5" r="1"/></svg>)";
    auto doc = parse_svg(doc_text);
    ASSERT_TRUE(doc) << doc.error().message;
    ASSERT_EQ(doc->shapes.size(), 2u);  // the "none" path paints nothing
    RgbaImage image = rasterise_svg(*doc, 10, 10);
    Px frame = at(image, 1, 1);
    EXPECT_EQ(frame.r, 255);
    EXPECT_EQ(frame.a, 255);
    EXPECT_EQ(at(image, 3, 6).a, 0);  // the hole
    Px circle = at(image, 5, 5);  // inherited from <svg>: blue
    EXPECT_EQ(circle.b, 255);
    EXPECT_GT(circle.a, 200);
}

TEST(Svg, MalformedDocumentsAreRefused)
{
    const char* cases[] = {
        "",
        "<svg width='10' height='10'></svg>",  // no view box
        "<svg viewBox='0 0 0 10'></svg>",  // empty view box
        "<svg viewBox='0 0 10 10'><path d='M0 0 L'/></svg>",  // missing number
        "<svg viewBox='0 0 10 10'><path d='0 0 L1 1'/></svg>",  // no command first
        "<svg viewBox='0 0 10 10'><path d='M0 0 A1 1 0 0 0 2 2'/></svg>",  // unsupported command
        "<svg viewBox='0 0 10 10'><rect width='2' height='2' fill='red'/></svg>",  // named colour
        "<svg viewBox='0 0 10 10'><g>",  // unclosed
        "<svg viewBox='0 0 10 10'></g>",  // mismatched
        "<svg viewBox='0 0 10 10' fill=x></svg>",  // unquoted
        "<rect width='1' height='1'/>",  // not svg
        "<svg viewBox='0 0 10 10'><rect/></svg>",  // rectangle without a size
    };
    for (const char* c : cases) {
        auto doc = parse_svg(c);
        EXPECT_FALSE(doc) << c;
        if (!doc) {
            EXPECT_TRUE(doc.error().message.starts_with("The SVG image is malformed")) << doc.error().message;
        }
    }
}

TEST(Svg, TooManyPointsAreRefused)
{
    std::string d = "M0 0";
    for (int i = 0; i < 70000; ++i)
        d += " L1 1";
    auto doc = parse_svg("<svg viewBox='0 0 10 10'><path d='" + d + "'/></svg>");
    EXPECT_FALSE(doc);
}

}  // namespace
}  // namespace halvex::ui
