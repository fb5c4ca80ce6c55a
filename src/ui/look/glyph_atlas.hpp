#pragma once
// The part of the font atlas that grows with the text. The atlas bakes a few
// base characters and every character a frame has needed so far; for each
// other character that a family's fonts hold it carries a stand-in glyph, as
// wide as the real one but invisible, drawn from a texel of its own. A
// finished frame's vertices then show which characters it needed, and the
// next build bakes them, from the first font of the family that holds them.

#include "ui/look/font_coverage.hpp"

#include <imgui.h>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace halvex::ui {

// Characters at or above this are never grown into the atlas: what the
// fonts hold up there is ligatures and private symbols, not text.
inline constexpr char32_t grown_characters_limit = 0x3000;

class GlyphGrowth {
public:
    // `fonts`: key and TrueType data; `base`: baked whatever the text needs.
    GlyphGrowth(std::span<const std::pair<std::string, std::span<const std::uint8_t>>> fonts, std::u32string base);

    // The glyph ranges of the next build (zero-terminated; valid until
    // the next call).
    const ImWchar* ranges();
    // Before the build: room in the atlas for the stand-ins' texels.
    void reserve(ImFontAtlas& atlas);
    // After the build: stand-ins in `font`, of the family made of `keys` at
    // `size`, for every held character it lacks, as wide as the glyph baked
    // at `density` will be.
    void add_stand_ins(
        ImFontAtlas& atlas, ImFont& font, std::span<const std::string> keys, float size, float density) const;
    // After a frame: whether it drew stand-ins; their characters are baked
    // from the next build on.
    bool take_needed(const ImDrawData& frame, ImFontAtlas& atlas);

    bool is_baked(char32_t c) const;

private:
    const FontCoverage* coverage(std::string_view key) const;

    std::vector<std::pair<std::string, FontCoverage>> coverage_;
    std::vector<char32_t> base_;
    std::vector<char32_t> slots_;  // every held character, ascending: a stand-in texel each
    std::vector<bool> baked_;  // per slot
    std::vector<ImWchar> ranges_;
    int rect_ = -1;  // the stand-ins' texels in the atlas
    int rect_x_ = 0, rect_y_ = 0, tex_width_ = 1, tex_height_ = 1;
};

}  // namespace halvex::ui
