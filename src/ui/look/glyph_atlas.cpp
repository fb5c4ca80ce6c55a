#include "ui/look/glyph_atlas.hpp"

#include "ui/look/glyph_pixels.hpp"

#include <algorithm>
#include <cmath>

namespace halvex::ui {
namespace {

constexpr int slots_per_row = 64;

}  // namespace

GlyphGrowth::GlyphGrowth(
    std::span<const std::pair<std::string, std::span<const std::uint8_t>>> fonts, std::u32string base)
{
    for (const auto& [key, data] : fonts) {
        coverage_.emplace_back(key, font_coverage(data, grown_characters_limit));
        for (const auto& h : coverage_.back().second.held)
            slots_.push_back(h.code_point);
    }
    std::sort(slots_.begin(), slots_.end());
    slots_.erase(std::unique(slots_.begin(), slots_.end()), slots_.end());
    baked_.assign(slots_.size(), false);
    std::sort(base.begin(), base.end());
    for (std::size_t i = 0; i < slots_.size(); ++i)
        baked_[i] = std::binary_search(base.begin(), base.end(), slots_[i]);
    // Base characters no font holds still go to the toolkit's own font.
    base_.assign(base.begin(), base.end());
}

const FontCoverage* GlyphGrowth::coverage(std::string_view key) const
{
    for (const auto& [k, c] : coverage_)
        if (k == key) return &c;
    return nullptr;
}

const ImWchar* GlyphGrowth::ranges()
{
    std::vector<char32_t> wanted(base_.begin(), base_.end());
    for (std::size_t i = 0; i < slots_.size(); ++i)
        if (baked_[i]) wanted.push_back(slots_[i]);
    std::sort(wanted.begin(), wanted.end());
    wanted.erase(std::unique(wanted.begin(), wanted.end()), wanted.end());
    ranges_.clear();
    for (std::size_t i = 0; i < wanted.size();) {
        std::size_t j = i;
        while (j + 1 < wanted.size() && wanted[j + 1] == wanted[j] + 1)
            ++j;
        ranges_.push_back(static_cast<ImWchar>(wanted[i]));
        ranges_.push_back(static_cast<ImWchar>(wanted[j]));
        i = j + 1;
    }
    ranges_.push_back(0);
    return ranges_.data();
}

void GlyphGrowth::reserve(ImFontAtlas& atlas)
{
    rect_ = -1;
    if (slots_.empty()) return;
    int rows = static_cast<int>((slots_.size() + slots_per_row - 1) / slots_per_row);
    rect_ = atlas.AddCustomRectRegular(slots_per_row, rows);
}

void GlyphGrowth::add_stand_ins(
    ImFontAtlas& atlas, ImFont& font, std::span<const std::string> keys, float size, float density) const
{
    const ImFontAtlasCustomRect* rect = rect_ >= 0 ? atlas.GetCustomRectByIndex(rect_) : nullptr;
    if (!rect || !rect->IsPacked() || atlas.TexWidth <= 0 || atlas.TexHeight <= 0) return;
    std::vector<const FontCoverage*> fonts;
    for (const auto& key : keys)
        if (const FontCoverage* c = coverage(key)) fonts.push_back(c);
    for (std::size_t i = 0; i < slots_.size(); ++i) {
        char32_t c = slots_[i];
        if (baked_[i] || font.FindGlyphNoFallback(static_cast<ImWchar>(c))) continue;
        for (const FontCoverage* f : fonts) {
            const HeldCharacter* held = f->find(c);
            if (!held) continue;
            float u = (rect->X + static_cast<float>(i % slots_per_row) + 0.5f) / static_cast<float>(atlas.TexWidth);
            float v = (rect->Y + static_cast<float>(i / slots_per_row) + 0.5f) / static_cast<float>(atlas.TexHeight);
            float advance = whole_pixels(static_cast<float>(held->advance_units) * f->pixel_scale * size, density);
            // A 1 px quad of one transparent texel: invisible, yet a vertex.
            font.AddGlyph(font.ConfigData, static_cast<ImWchar>(c), 0, 0, 1, 1, u, v, u, v, advance);
            break;
        }
    }
    font.BuildLookupTable();
}

bool GlyphGrowth::take_needed(const ImDrawData& frame, ImFontAtlas& atlas)
{
    const ImFontAtlasCustomRect* rect = rect_ >= 0 ? atlas.GetCustomRectByIndex(rect_) : nullptr;
    if (!rect || !rect->IsPacked() || atlas.TexWidth <= 0 || atlas.TexHeight <= 0) return false;
    float w = static_cast<float>(atlas.TexWidth), h = static_cast<float>(atlas.TexHeight);
    float u0 = rect->X / w, u1 = (rect->X + rect->Width) / w, v0 = rect->Y / h, v1 = (rect->Y + rect->Height) / h;
    bool grew = false;
    for (const ImDrawList* list : frame.CmdLists) {
        for (const ImDrawCmd& cmd : list->CmdBuffer) {
            if (cmd.UserCallback || cmd.TextureId != atlas.TexID) continue;
            for (unsigned k = cmd.IdxOffset; k < cmd.IdxOffset + cmd.ElemCount; ++k) {
                const ImVec2 uv
                    = list->VtxBuffer[static_cast<int>(list->IdxBuffer[static_cast<int>(k)] + cmd.VtxOffset)].uv;
                if (uv.x < u0 || uv.x >= u1 || uv.y < v0 || uv.y >= v1) continue;
                auto col = static_cast<std::size_t>(uv.x * w - rect->X),
                     row = static_cast<std::size_t>(uv.y * h - rect->Y);
                std::size_t slot = row * slots_per_row + col;
                if (slot >= slots_.size() || baked_[slot]) continue;
                baked_[slot] = true;
                grew = true;
            }
        }
    }
    return grew;
}

bool GlyphGrowth::is_baked(char32_t c) const
{
    auto it = std::lower_bound(slots_.begin(), slots_.end(), c);
    if (it != slots_.end() && *it == c) return baked_[static_cast<std::size_t>(it - slots_.begin())];
    return std::find(base_.begin(), base_.end(), c) != base_.end();
}

}  // namespace halvex::ui
