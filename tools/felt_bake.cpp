// Draws the window's felt texture at build time: the pattern depends on
// nothing but its seed, so the program embeds the bytes instead of drawing
// them at each start.
//   felt_bake OUTPUT   writes 256 x 256 RGBA pixels, premultiplied, row by row

#include "ui/look/felt_pattern.hpp"

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: felt_bake OUTPUT\n");
        return 2;
    }
    auto pixels = halvex::ui::felt_pixels();
    std::FILE* out = std::fopen(argv[1], "wb");
    if (!out) {
        std::perror(argv[1]);
        return 1;
    }
    bool written = std::fwrite(pixels.data(), 1, pixels.size(), out) == pixels.size();
    if (std::fclose(out) != 0 || !written) {
        std::perror(argv[1]);
        return 1;
    }
    return 0;
}
