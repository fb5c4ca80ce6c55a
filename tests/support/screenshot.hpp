#pragma once
// Reading back the screenshots the window tests take.

#include "ui/shell/image.hpp"

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace halvex::test {

inline std::vector<std::uint8_t> read_bytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return { std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>() };
}

struct Rgb {
    int r, g, b;
};

// The pixel that holds the point (x, y), fractions cut off.
inline Rgb pixel(const ui::RgbaImage& image, float x, float y)
{
    const auto* p = &image.pixels[(static_cast<std::size_t>(y) * image.width + static_cast<std::size_t>(x)) * 4];
    return { p[0], p[1], p[2] };
}

}  // namespace halvex::test
