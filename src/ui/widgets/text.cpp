#include "ui/widgets/text.hpp"

#include "base/utf.hpp"
#include "ui/look/theme.hpp"
#include "ui/widgets/palette.hpp"

#include <algorithm>
#include <cmath>
#include <imgui_internal.h>

namespace halvex::ui {
namespace {

constexpr std::string_view ellipsis = "\xE2\x80\xA6";

// Gives null for a name the theme lacks. The pointer goes into the theme's own list, so use it at
// once and don't store it.
const TextStyle* find_style(GuiContext& ui, std::string_view name)
{
    const auto& styles = theme(ui).text_styles;
    auto it = std::ranges::find_if(styles, [&](const TextStyle& s) { return s.name == name; });
    return it == styles.end() ? nullptr : &*it;
}

float line_width(FontChoice font, std::string_view text)
{
    return text_size(font, text).x;
}

std::string_view trim_end(std::string_view text)
{
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\n' || text.back() == '\r'))
        text.remove_suffix(1);
    return text;
}

// A blank is white space other than the line feed, which ends a line.
bool blank_at(std::string_view text, std::size_t i, std::size_t& next)
{
    next = i;
    auto cp = decode_utf8(text, next);
    return cp && *cp != '\n' && is_white_space(*cp);
}

std::size_t skip_blanks(std::string_view text, std::size_t i)
{
    std::size_t next = i;
    while (i < text.size() && blank_at(text, i, next))
        i = next;
    return i;
}

// The end of the word at `i`: the next blank or line feed.
std::size_t word_end(std::string_view text, std::size_t i)
{
    std::size_t next = i;
    while (i < text.size() && text[i] != '\n' && !blank_at(text, i, next))
        i = next;
    return i;
}

// Adds the characters of text[i, to) to a line `width` wide, one at a time,
// while they fit in `room`; gives where it stopped. Character by character,
// so a very long word costs no more than the line it fills.
std::size_t take_while_fits(
    FontChoice font, std::string_view text, std::size_t i, std::size_t to, float& width, float room)
{
    while (i < to) {
        std::size_t next = i;
        (void)decode_utf8(text, next);
        float w = line_width(font, text.substr(i, next - i));
        if (width + w > room) break;
        width += w;
        i = next;
    }
    return i;
}

// One line from `from`: as many whole words as fit, the blanks between them
// kept and those at its end dropped; a first word wider than the line breaks
// where the line is full (at least one character). `next` is where the line
// after it starts: past the blanks of a break, or past the line feed.
std::string_view next_line(FontChoice font, std::string_view text, std::size_t from, float room, std::size_t& next)
{
    std::size_t line_end = std::min(text.find('\n', from), text.size());
    std::size_t end = from;  // after the last word taken
    float width = 0;
    for (std::size_t i = from;;) {
        std::size_t word = skip_blanks(text, i);
        if (word >= line_end) {
            next = line_end < text.size() ? line_end + 1 : line_end;
            return text.substr(from, end - from);
        }
        std::size_t after = word_end(text, word);
        float tried = width;
        std::size_t stop = take_while_fits(font, text, i, after, tried, room);
        if (stop == after) {
            width = tried;
            end = i = after;
            continue;
        }
        if (end > from) {
            next = word;
            return text.substr(from, end - from);
        }
        if (stop == from) (void)decode_utf8(text, stop);
        next = stop;
        return text.substr(from, stop - from);
    }
}

// Lines break at blanks only (a version's or a file name's dots are no
// place to break), and at line feeds; no more than `limit` lines are laid
// out.
std::vector<std::string_view> wrap_lines(FontChoice font, std::string_view text, float wrap_width, std::size_t limit)
{
    std::vector<std::string_view> lines;
    float room = std::max(wrap_width, 1.f);
    for (std::size_t at = 0; at < text.size() && lines.size() < limit;) {
        std::size_t next = at;
        lines.push_back(next_line(font, text, at, room, next));
        at = next;
    }
    if (lines.empty()) lines.emplace_back();
    return lines;
}

// The line shortened, whole characters at a time, until it fits with the
// ellipsis after it.
std::string with_ellipsis(FontChoice font, std::string_view line, float wrap_width)
{
    // If no character fits, the result is the ellipsis alone, even where that is wider than the
    // limit.
    std::string_view kept = trim_end(line);
    while (!kept.empty() && line_width(font, std::string(kept) + std::string(ellipsis)) > wrap_width) {
        // The last character: its continuation bytes, then the byte that
        // starts it.
        bool continuation = true;
        while (!kept.empty() && continuation) {
            // For a final "é" (C3 A9), A9 is a continuation byte and goes first, then C3 goes and
            // ends the loop.
            continuation = (static_cast<unsigned char>(kept.back()) & 0xC0) == 0x80;
            kept.remove_suffix(1);
        }
        kept = trim_end(kept);
    }
    return std::string(kept) + std::string(ellipsis);
}

}  // namespace

RichText styled_text(GuiContext& ui, std::string text, std::string_view style, ImU32 colour)
{
    const TextStyle* s = find_style(ui, style);
    // An unknown style falls back to the proportional family at size 14.
    return { std::move(text), s ? s->family : std::string(family_proportional), s ? s->size : 14, colour };
}

RichText styled_text(GuiContext& ui, std::string text, std::string_view style, std::string_view family, ImU32 colour)
{
    RichText out = styled_text(ui, std::move(text), style, colour);
    out.family = std::string(family);
    return out;
}

RichText heading_text(GuiContext& ui, std::string text)
{
    return styled_text(ui, std::move(text), "Heading", family_heading, palette.text);
}

Response label(GuiContext& ui, const RichText& text, float align, bool wrap, int max_lines)
{
    FontChoice font = ui.font(text.family, text.size);
    float available = ImGui::GetContentRegionAvail().x;
    Galley galley = text_galley(ui, text.text, font, wrap ? available : FLT_MAX, wrap ? max_lines : 1);
    galley.colour = text.colour;
    ImVec2 at = ImGui::GetCursorScreenPos();
    at.x += std::max(0.f, (available - galley.size.x) * align);
    place_cursor(at);
    ImRect bb(at, { at.x + galley.size.x, at.y + galley.size.y });
    ImGui::ItemSize(galley.size);
    ImGui::ItemAdd(bb, 0);
    paint_galley(ImGui::GetWindowDrawList(), at, galley);
    Response r { 0, bb.Min, bb.Max };
    r.hovered = ImGui::IsItemHovered();
    announce(ui, AccessRole::Label, text.text, r);
    return r;
}

float widest_word_width(GuiContext&, std::string_view text, FontChoice font)
{
    float widest = 0;
    std::size_t word_start = 0;
    // The index one past the end counts as a blank and closes the last word. Inside the text,
    // decode_utf8 has to move i on.
    for (std::size_t i = 0; i <= text.size();) {
        std::size_t here = i;
        bool blank = true;
        if (i < text.size()) {
            auto cp = decode_utf8(text, i);
            // Bytes that don't decode count as part of a word.
            blank = cp && is_white_space(*cp);
        } else {
            ++i;
        }
        if (blank) {
            if (here > word_start)
                widest = std::max(widest, line_width(font, text.substr(word_start, here - word_start)));
            word_start = i;
        }
    }
    return widest;
}

Galley text_galley(GuiContext&, std::string_view text, FontChoice font, float wrap_width, int max_lines)
{
    // One line more than shown tells whether the text goes on.
    auto shown = static_cast<std::size_t>(std::max(max_lines, 1));
    auto wrapped = wrap_lines(font, text, wrap_width, shown + 1);
    Galley g;
    g.font = font;
    g.colour = palette.text;
    g.line_height = font.size;
    std::size_t count = std::min<std::size_t>(wrapped.size(), static_cast<std::size_t>(std::max(max_lines, 1)));
    for (std::size_t i = 0; i < count; ++i)
        g.lines.emplace_back(wrapped[i]);
    if (wrapped.size() > count) g.lines.back() = with_ellipsis(font, g.lines.back(), wrap_width);
    for (const auto& line : g.lines)
        g.size.x = std::max(g.size.x, line_width(font, line));
    g.size.y = g.line_height * static_cast<float>(g.lines.size());
    return g;
}

void paint_text(ImDrawList* painter, FontChoice choice, ImVec2 at, ImU32 colour, std::string_view text)
{
    if ((colour & IM_COL32_A_MASK) == 0 || text.empty()) return;
    ImFont* font = font_or_current(choice);
    float size = choice.size > 0 ? choice.size : font->FontSize;
    float scale = size / font->FontSize;
    float density = ImGui::GetIO().DisplayFramebufferScale.x > 0 ? ImGui::GetIO().DisplayFramebufferScale.x : 1;
    ImTextureID atlas = font->ContainerAtlas->TexID;
    bool own_texture = painter->_CmdHeader.TextureId != atlas;
    if (own_texture) painter->PushTextureID(atlas);
    const ImVec4 clip = painter->_CmdHeader.ClipRect;
    // In pixels from here on.
    float left = std::round(at.x * density), pen = left, top = std::round(at.y * density);
    const char* s = text.data();
    const char* end = s + text.size();
    while (s < end) {
        unsigned int c = 0;
        s += ImTextCharFromUtf8(&c, s, end);
        if (c == '\n') {
            pen = left;
            top += std::round(size * density);
            continue;
        }
        if (c == '\r') continue;
        const ImFontGlyph* glyph = font->FindGlyph(static_cast<ImWchar>(c));
        if (!glyph) continue;
        float x0 = std::round(pen + glyph->X0 * scale * density), y0 = std::round(top + glyph->Y0 * scale * density);
        float x1 = x0 + (glyph->X1 - glyph->X0) * scale * density, y1 = y0 + (glyph->Y1 - glyph->Y0) * scale * density;
        pen += glyph->AdvanceX * scale * density;
        if (!glyph->Visible || x1 < clip.x * density || x0 > clip.z * density || y1 < clip.y * density
            || y0 > clip.w * density)
            continue;
        painter->PrimReserve(6, 4);
        painter->PrimRectUV({ x0 / density, y0 / density }, { x1 / density, y1 / density }, { glyph->U0, glyph->V0 },
            { glyph->U1, glyph->V1 }, colour);
    }
    if (own_texture) painter->PopTextureID();
}

void paint_galley(ImDrawList* painter, ImVec2 at, const Galley& galley)
{
    for (std::size_t i = 0; i < galley.lines.size(); ++i) {
        ImVec2 pos { at.x, at.y + galley.line_height * static_cast<float>(i) };
        paint_text(painter, galley.font, pos, ImGui::GetColorU32(galley.colour), galley.lines[i]);
    }
}

}  // namespace halvex::ui
