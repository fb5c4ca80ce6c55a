#include "ui/look/font_coverage.hpp"

#include <algorithm>
#include <cstddef>

// The toolkit's own copy of stb_truetype, private to this file.
#define STBTT_STATIC
#define STB_TRUETYPE_IMPLEMENTATION
#include <imstb_truetype.h>

namespace halvex::ui {
namespace {

// Big-endian reads that answer 0 past the end of the data.
struct Reader {
    std::span<const std::uint8_t> data;
    std::uint32_t u16(std::size_t at) const { return at + 2 <= data.size() ? (data[at] << 8) | data[at + 1] : 0; }
    std::uint32_t u32(std::size_t at) const
    {
        return at + 4 <= data.size()
            ? (std::uint32_t(data[at]) << 24) | (data[at + 1] << 16) | (data[at + 2] << 8) | data[at + 3]
            : 0;
    }
};

// The code point ranges of the character map subtable stb_truetype chose
// (formats 4 and 12, what the window's fonts carry).
std::vector<std::pair<char32_t, char32_t>> mapped_ranges(const Reader& r, std::size_t table, char32_t limit)
{
    std::vector<std::pair<char32_t, char32_t>> ranges;
    auto add = [&](std::uint32_t first, std::uint32_t last) {
        last = std::min<std::uint32_t>(last, limit - 1);
        if (first <= last) ranges.emplace_back(first, last);
    };
    switch (r.u16(table)) {
    case 4: {
        std::size_t segments = r.u16(table + 6) / 2;
        for (std::size_t i = 0; i < segments; ++i)
            add(r.u16(table + 16 + 2 * segments + 2 * i), r.u16(table + 14 + 2 * i));
        break;
    }
    case 12: {
        std::size_t groups = std::min<std::size_t>(r.u32(table + 12), r.data.size() / 12);
        for (std::size_t i = 0; i < groups; ++i)
            add(r.u32(table + 16 + 12 * i), r.u32(table + 20 + 12 * i));
        break;
    }
    default:
        break;
    }
    return ranges;
}

// stb_truetype trusts the table directory; a font whose directory or tables
// run past its bytes would be read beyond them.
bool tables_inside(const Reader& r)
{
    std::size_t tables = r.u16(4);
    if (12 + 16 * tables > r.data.size()) return false;
    for (std::size_t i = 0; i < tables; ++i) {
        std::uint64_t offset = r.u32(12 + 16 * i + 8), length = r.u32(12 + 16 * i + 12);
        if (offset + length > r.data.size()) return false;
    }
    return true;
}

}  // namespace

const HeldCharacter* FontCoverage::find(char32_t code_point) const
{
    auto it = std::lower_bound(
        held.begin(), held.end(), code_point, [](const HeldCharacter& h, char32_t c) { return h.code_point < c; });
    return it != held.end() && it->code_point == code_point ? &*it : nullptr;
}

FontCoverage font_coverage(std::span<const std::uint8_t> font, char32_t limit)
{
    FontCoverage coverage;
    stbtt_fontinfo info;
    if (limit == 0 || font.size() < 12 || !tables_inside(Reader { font }) || !stbtt_InitFont(&info, font.data(), 0)
        || info.index_map <= 0)
        return coverage;
    coverage.pixel_scale = stbtt_ScaleForPixelHeight(&info, 1.f);
    for (auto [first, last] : mapped_ranges(Reader { font }, static_cast<std::size_t>(info.index_map), limit)) {
        for (char32_t c = first; c <= last; ++c) {
            int glyph = stbtt_FindGlyphIndex(&info, static_cast<int>(c));
            if (glyph == 0) continue;
            int advance = 0, bearing = 0;
            stbtt_GetGlyphHMetrics(&info, glyph, &advance, &bearing);
            coverage.held.push_back({ c, advance });
        }
    }
    std::sort(coverage.held.begin(), coverage.held.end(),
        [](const HeldCharacter& a, const HeldCharacter& b) { return a.code_point < b.code_point; });
    coverage.held.erase(
        std::unique(coverage.held.begin(), coverage.held.end(),
            [](const HeldCharacter& a, const HeldCharacter& b) { return a.code_point == b.code_point; }),
        coverage.held.end());
    return coverage;
}

}  // namespace halvex::ui
