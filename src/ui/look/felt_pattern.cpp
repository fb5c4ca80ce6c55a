#include "ui/look/felt_pattern.hpp"

#include <algorithm>
#include <cmath>

namespace halvex::ui {
namespace {

constexpr int strokes_per_layer = 5767;
constexpr std::uint32_t seed = 718;

float fraction(std::uint32_t x)
{
    return static_cast<float>(x) * 0x1p-32f;
}

// Through double and back, so that both targets' libraries give the same
// float whatever their own sinf and cosf do.
float sin_f(float x)
{
    return static_cast<float>(std::sin(static_cast<double>(x)));
}
float cos_f(float x)
{
    return static_cast<float>(std::cos(static_cast<double>(x)));
}

int wrap(int v)
{
    return ((v % felt_size) + felt_size) % felt_size;
}

void stamp(FeltField& field, float px, float py)
{
    int a = static_cast<int>(std::floor(px)), b = static_cast<int>(std::floor(py));
    for (int da = -1; da <= 1; ++da) {
        for (int db = -1; db <= 1; ++db) {
            float dx = px - (static_cast<float>(a + da) + 0.5f);
            float dy = py - (static_cast<float>(b + db) + 0.5f);
            float v = std::clamp(0.9375f - std::sqrt(dx * dx + dy * dy), 0.f, 1.f);
            float& cell = field[static_cast<std::size_t>(wrap(a + da)) * felt_size + wrap(b + db)];
            cell = std::max(cell, v);
        }
    }
}

std::uint8_t premultiply(int grey, int alpha)
{
    if (alpha == 255) return static_cast<std::uint8_t>(grey);
    return static_cast<std::uint8_t>(std::lround(static_cast<double>(grey) * alpha / 255.0));
}

}  // namespace

FeltField felt_layer(std::uint32_t& state)
{
    FeltField field(static_cast<std::size_t>(felt_size) * felt_size, 0.f);
    for (int i = 0; i < strokes_per_layer; ++i) {
        std::uint32_t s = state;
        std::uint32_t n = s * 158984081u - 1426500812u;
        float len = (fraction(n) * 2.5f + 1.1f) * 2.5f;
        float x0 = fraction(s * 389569705u + 1196435762u) * 256.f;
        float y0 = fraction(s * 1664525u + 1013904223u) * 256.f;
        float theta = fraction(s * 2940799637u - 775096599u) * 6.2831855f;
        float dx = sin_f(theta), dy = cos_f(theta);
        int steps = static_cast<int>(std::ceil(len / 0.4f));
        for (int j = 0; j <= steps; ++j) {
            float t = static_cast<float>(j) / static_cast<float>(steps) * len;
            stamp(field, x0 + t * dx, y0 + t * dy);
        }
        state = n;
    }
    return field;
}

std::vector<std::uint8_t> felt_pixels()
{
    std::uint32_t state = seed;
    FeltField f1 = felt_layer(state);
    FeltField f2 = felt_layer(state);
    std::vector<std::uint8_t> pixels(f1.size() * 4, 0);
    for (std::size_t k = 0; k < f1.size(); ++k) {
        float g = f2[k] * 0.28f;
        float h = (1 - g) * (f1[k] * 0.18f);
        if (!(g + h > 0)) continue;
        int alpha = std::clamp(static_cast<int>(std::round((g + h) * 0.13f * 255.f)), 0, 255);
        if (alpha == 0) continue;
        int grey = static_cast<int>(std::clamp(h / (g + h) * 255.f, 0.f, 255.f));
        std::uint8_t c = premultiply(grey, alpha);
        pixels[k * 4 + 0] = pixels[k * 4 + 1] = pixels[k * 4 + 2] = c;
        pixels[k * 4 + 3] = static_cast<std::uint8_t>(alpha);
    }
    return pixels;
}

}  // namespace halvex::ui
