#pragma once
// A decoded image: RGBA, 8 bits per channel, rows top to bottom.

#include "base/error.hpp"

#include <cstdint>
#include <span>
#include <vector>

namespace halvex::ui {

struct RgbaImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels;  // width * height * 4, straight alpha

    bool operator==(const RgbaImage&) const = default;
};

// Decodes a PNG (stb_image). Errors for anything that is not one, or that
// holds more than 16384 pixels on a side.
Result<RgbaImage> decode_png(std::span<const std::uint8_t> bytes);
// Encodes RGBA pixels as PNG (stb_image_write); used for screenshots.
std::vector<std::uint8_t> encode_png(const RgbaImage& image);

}  // namespace halvex::ui
