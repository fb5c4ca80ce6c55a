// Renders assets/icon.svg into the window icon PNG (512 x 512 RGBA) with the
// program's own SVG rasteriser. Run by hand when the artwork changes:
//   make_icon assets/icon.svg assets/icon.png

#include "ui/shell/image.hpp"
#include "ui/shell/svg.hpp"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: make_icon input.svg output.png\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto doc = halvex::ui::parse_svg(text);
    if (!doc) {
        std::fprintf(stderr, "%s\n", doc.error().message.c_str());
        return 1;
    }
    auto png = halvex::ui::encode_png(halvex::ui::rasterise_svg(*doc, 512, 512));
    std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
    return out ? 0 : 1;
}
