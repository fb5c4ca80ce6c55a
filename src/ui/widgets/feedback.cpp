#include "ui/widgets/feedback.hpp"

#include "ui/look/theme.hpp"
#include "ui/widgets/buttons.hpp"
#include "ui/widgets/palette.hpp"
#include "ui/widgets/text.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <imgui_internal.h>

namespace halvex::ui {
namespace {

// A share done, 0..1; a fraction that is not a number shows as nothing done.
float clamp_fraction(float fraction)
{
    // std::clamp would hand a NaN straight back, and converting that to an int for the percentage
    // is undefined, so it is caught first. Infinity clamps to 1.
    return std::isnan(fraction) ? 0.f : std::clamp(fraction, 0.f, 1.f);
}

ImVec2 lerp(ImVec2 a, ImVec2 b, float t)
{
    return { a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t };
}

}  // namespace

float feedback_bar_width(float available_width)
{
    // Leaves 56 to the right of the bar, where feedback_bar writes the percentage: 300 available
    // gives a bar of 244. Below 136 available the bar stays at 80.
    return std::max(available_width - 56, 80.f);
}

std::pair<float, float> feedback_segment(std::optional<float> fraction, double time)
{
    if (fraction) return { 0.f, clamp_fraction(*fraction) };
    // One pass takes 1.25 seconds, with p running from 0 to 1. At p = 0.5 the segment covers 0.5
    // to 0.8; from p = 0.7 on it rests at 0.7 to 1 until the next pass starts at 0. The whole part
    // is removed in double, so motion stays smooth after a long run.
    double t = time * 0.8;
    auto p = static_cast<float>(t - std::trunc(t));
    return { std::min(p, 0.7f), std::min(p + 0.3f, 1.f) };
}

std::string percent_text(float fraction)
{
    // nearbyint rounds in the default mode: to nearest, ties to even.
    char text[8];
    // The clamp limits the number to 100, so the longest text, "100%" with its terminator, takes 5
    // of the 8 bytes. A fraction of 0.125 gives 12.5 and shows as 12%, while 0.375 gives 37.5 and
    // shows as 38%.
    std::snprintf(text, sizeof text, "%d%%", static_cast<int>(std::nearbyint(clamp_fraction(fraction) * 100.f)));
    return text;
}

void feedback_bar(GuiContext& ui, std::optional<float> fraction)
{
    const Theme& t = theme(ui);
    ImVec2 at = ImGui::GetCursorScreenPos();
    float available = ImGui::GetContentRegionAvail().x;
    float strip_height = t.interact_height;
    ImGui::ItemSize({ available, strip_height });

    float width = feedback_bar_width(available);
    ImVec2 bar_min { at.x, at.y + (strip_height - 8) * 0.5f };
    ImVec2 bar_max { bar_min.x + width, bar_min.y + 8 };
    ImDrawList* painter = ImGui::GetWindowDrawList();
    painter->AddRectFilled(bar_min, bar_max, palette.hover_fill, 4);
    auto [start, end] = feedback_segment(fraction, ImGui::GetTime());
    if (end > start)
        painter->AddRectFilled(
            { bar_min.x + start * width, bar_min.y }, { bar_min.x + end * width, bar_max.y }, palette.primary_fill, 4);
    if (!fraction) ui.request_repaint();

    std::string percent = fraction ? percent_text(*fraction) : std::string();
    if (fraction) {
        FontChoice small = text_style_font(ui, "Small");
        ImVec2 size = text_size(small, percent);
        ImVec2 label_at { bar_max.x + t.item_spacing.x, at.y + (strip_height - size.y) * 0.5f };
        paint_text(painter, small, label_at, palette.muted_text, percent);
    }
    Response r { 0, bar_min, bar_max };
    announce(ui, AccessRole::ProgressBar, percent, r);
}

std::vector<Segment> dashed_path(const std::vector<ImVec2>& corners, float dash, float gap)
{
    std::vector<Segment> out;
    float phase = 0;  // distance into the current dash-and-gap period
    for (std::size_t i = 0; i < corners.size(); ++i) {
        // The modulo joins the last corner to the first. No corners, or a single one, yield no
        // dashes.
        ImVec2 a = corners[i], b = corners[(i + 1) % corners.size()];
        float length = std::hypot(b.x - a.x, b.y - a.y);
        float done = 0;
        while (done < length) {
            bool in_dash = phase < dash;
            // Each step ends at the corner or at the end of the current dash or gap, whichever is
            // nearer, so a dash that meets a corner becomes two segments. `dash + gap` must be
            // above 0, or the step would be 0 and the loop would not end.
            float step = std::min(length - done, (in_dash ? dash : dash + gap) - phase);
            if (in_dash) out.push_back({ lerp(a, b, done / length), lerp(a, b, (done + step) / length) });
            done += step;
            phase += step;
            // Steps stop at the period's end, so nothing is lost by starting again at 0. The phase
            // carries over corners: with dash 4 and gap 3 a side of 40 ends at phase 5, and the
            // next side begins with the remaining 2 of the gap.
            if (phase >= dash + gap) phase = 0;
        }
    }
    return out;
}

void empty_placeholder(GuiContext& ui, std::string_view title, std::string_view message)
{
    // The group makes square, title and message a single item for the surrounding layout.
    ImGui::BeginGroup();
    add_space(16);
    float available = ImGui::GetContentRegionAvail().x;
    ImVec2 at = ImGui::GetCursorScreenPos();
    ImVec2 min { at.x + std::max(0.f, (available - 40) * 0.5f), at.y };
    ImVec2 max { min.x + 40, min.y + 40 };
    ImGui::ItemSize({ available, 40 });
    ImDrawList* painter = ImGui::GetWindowDrawList();
    for (const Segment& s : dashed_path({ min, { max.x, min.y }, max, { min.x, max.y } }, 4, 3))
        painter->AddLine(s.from, s.to, palette.hint_text, 1);
    add_space(8);
    label(ui, styled_text(ui, std::string(title), "h3", family_heading, palette.text), 0.5f);
    label(ui, styled_text(ui, std::string(message), "Body", palette.muted_text), 0.5f);
    add_space(8);
    ImGui::EndGroup();
}

}  // namespace halvex::ui

namespace halvex::ui {
namespace {

// Indexed directly by NoticeTone, so the order has to match notice_success and notice_error.
constexpr std::array<ImU32, 8> notice_borders {
    rgb(0xB8C3C7),
    rgb(0xF2F4EE),
    rgb(0xC8D0D0),
    rgb(0xB8C3C7),
    rgb(0xC8D0D0),
    palette.success,
    palette.warning,
    palette.error,
};

constexpr float notice_margin = 12;

}  // namespace

void spinner(GuiContext& ui, float size, ImU32 colour, float align)
{
    float available = ImGui::GetContentRegionAvail().x;
    ImVec2 at = ImGui::GetCursorScreenPos();
    at.x += round_to_32nd(std::max(0.f, (available - size) * align));
    place_cursor(at);
    ImGui::Dummy({ size, size });
    // The stroke is 2 wide and reaches 1 beyond its path. At size 16 the radius is 6.5, and the
    // outer edge at 7.5 stays within the half size of 8.
    float radius = size * 0.5f - 1.5f;
    ImVec2 centre { at.x + size * 0.5f, at.y + size * 0.5f };
    // Turns 6 radians a second, a little over one second per turn. The angle is reduced in double
    // before it is narrowed, which keeps it precise at large times.
    auto start = static_cast<float>(std::fmod(ImGui::GetTime() * 6.0, 2 * 3.14159265358979));
    ImDrawList* painter = ImGui::GetWindowDrawList();
    painter->PathArcTo(centre, radius, start, start + 3.14159265f * 1.5f, 24);
    painter->PathStroke(colour, 0, 2);
    ui.request_repaint();  // it turns while shown
}

ImU32 notice_border_colour(NoticeTone tone)
{
    return tone < notice_borders.size() ? notice_borders[tone] : notice_borders[0];
}

namespace {

constexpr std::string_view close_text = "Close";
constexpr float close_height = 32;

// The message's column: what the strip leaves beside "Close".
float notice_text_width(GuiContext& ui)
{
    const Theme& t = theme(ui);
    float button_width = text_size(ui.font(family_semibold, 14), close_text).x + 2 * t.button_padding.x;
    return std::max(notice_width - button_width - t.item_spacing.x, 1.f);
}

// The first line of the text and "Close" share one centre line.
float notice_text_offset(GuiContext& ui)
{
    return std::max(0.f, (close_height - text_style_font(ui, "Body").size) * 0.5f);
}

RichText notice_message(GuiContext& ui, std::string_view text)
{
    return styled_text(ui, std::string(text), "Body", palette.text);
}

// The notice's whole rectangle, margins included, laid out as show_notice
// lays it out, before it is drawn.
ImRect notice_rect(GuiContext& ui, std::string_view text)
{
    RichText message = notice_message(ui, text);
    Galley lines = text_galley(
        ui, message.text, ui.font(message.family, message.size), notice_text_width(ui), website_message_lines);
    float height = std::max(close_height, notice_text_offset(ui) + lines.size.y) + 2 * notice_margin;
    float width = notice_width + 2 * notice_margin;
    float left = round_to_32nd(ImGui::GetIO().DisplaySize.x * 0.5f) - width * 0.5f;
    return { { left, notice_top }, { left + width, notice_top + height } };
}

// Room kept between the notice, its shadow included, and a dialog.
constexpr float notice_clearance = 12;

bool notice_would_cover_dialog(GuiContext& ui, std::string_view text)
{
    auto dialog = ui.dialog_area();
    if (!dialog) return false;
    ImRect notice = notice_rect(ui, text);
    notice.Expand(notice_clearance);
    return notice.Overlaps(*dialog);
}

}  // namespace

bool notice_contents(GuiContext& ui, std::string_view text)
{
    const Theme& t = theme(ui);
    float text_width = notice_text_width(ui);

    // The row's items are aligned to its top; a long message wraps rather
    // than pushing "Close" out of the strip.
    ImVec2 at = ImGui::GetCursorScreenPos();
    float text_top = at.y + notice_text_offset(ui);
    Response text_item;
    {
        AreaScope area({ at.x, text_top }, { at.x + text_width, at.y + 100000 });
        text_item = label(ui, notice_message(ui, text), 0, true, website_message_lines);
    }
    place_cursor({ text_item.max.x + t.item_spacing.x, at.y });
    // A quiet button whose hover shows on the notice's raised fill.
    ButtonColours colours = button_colours_of(ButtonStyle::Quiet);
    colours.hover = palette.hover_fill;
    colours.pressed = palette.pressed_fill;
    Response button = styled_button(ui, colours, close_text, true, 0, close_height, 14);
    place_cursor(at);
    ImGui::Dummy({ notice_width, std::max(text_item.max.y, button.max.y) - at.y });
    return button.clicked;
}

bool show_notice(GuiContext& ui, NoticeTone tone, std::string_view text)
{
    // A notice never covers a dialog: where the dialog leaves its place no
    // room, it is not drawn while that lasts (the message is in the log).
    if (notice_would_cover_dialog(ui, text)) return false;
    ImVec2 display = ImGui::GetIO().DisplaySize;
    begin_floating_area(ui, "##notice", { round_to_32nd(display.x * 0.5f), notice_top }, { 0.5f, 0 });
    ImDrawList* painter = ImGui::GetWindowDrawList();
    ImDrawListSplitter layers;
    layers.Split(painter, 2);
    layers.SetCurrentChannel(painter, 1);

    ImVec2 at = ImGui::GetCursorScreenPos();
    place_cursor({ at.x + notice_margin, at.y + notice_margin });
    ImGui::BeginGroup();
    bool closed = notice_contents(ui, text);
    ImGui::EndGroup();
    ImVec2 content_max = ImGui::GetItemRectMax();
    ImVec2 max { content_max.x + notice_margin, content_max.y + notice_margin };

    layers.SetCurrentChannel(painter, 0);
    painter->PushClipRect({ 0, 0 }, display);
    paint_shadow(painter, at, max, { 0, 4 }, 12, rgb(0x000000, 64), 8);
    painter->AddRectFilled(at, max, palette.raised_fill, 8);
    // The toolkit strokes half a pixel inside the corners it is given.
    painter->AddRect(at, max, notice_border_colour(tone), 8, 0, 1);
    painter->PopClipRect();
    layers.Merge(painter);
    place_cursor(max);
    end_floating_area();
    return closed;
}

}  // namespace halvex::ui
