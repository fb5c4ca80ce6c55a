#pragma once
// A small SVG reader and rasteriser for the subset our own artwork uses:
// <svg> with a viewBox, <g>, <path> (M L H V C Q Z, absolute and relative),
// <rect> (with rx/ry), <circle>; a solid "fill" (#rgb, #rrggbb or none),
// inherited from the enclosing elements, and "fill-rule" nonzero or evenodd.
// Anything else (strokes, gradients, transforms, text) is not drawn.

#include "base/error.hpp"
#include "ui/shell/image.hpp"

#include <cstdint>
#include <string_view>
#include <vector>

namespace halvex::ui {

struct SvgPoint {
    float x = 0;
    float y = 0;
};

struct SvgShape {
    std::vector<std::vector<SvgPoint>> contours;  // closed polygons, view-box units
    std::uint32_t rgb = 0;  // 0xRRGGBB
    bool even_odd = false;
};

struct SvgDocument {
    float view_x = 0, view_y = 0, view_width = 0, view_height = 0;
    std::vector<SvgShape> shapes;  // in painting order
};

// Reads the document. Errors for malformed markup or path data, a missing or
// empty view box, and documents past the size limits (1 MiB, 65536 points).
Result<SvgDocument> parse_svg(std::string_view text);

// Paints the document's view box into a width x height image (stretched to
// fit), anti-aliased, straight alpha, transparent where nothing is painted.
RgbaImage rasterise_svg(const SvgDocument& document, int width, int height);

// Whether the bytes look like an SVG document (for the image loader).
bool looks_like_svg(std::string_view bytes);

}  // namespace halvex::ui
