/*
 * Paints one release row, as a card or a compact row, inside a tile rectangle the caller has
 * already placed. Both forms paint the background first, then the name and badge, then either a
 * progress bar or the status button with the actions menu. What to show comes from row_contents;
 * status_button_in and the menu append clicked actions to the caller's list. While a row's
 * operation runs its buttons are not drawn, so that row queues nothing.
 */
#include "ui/panels/list/rows.hpp"

#include "ui/look/theme.hpp"
#include "ui/panels/list/row_contents.hpp"
#include "ui/panels/list/row_menu.hpp"
#include "ui/widgets/feedback.hpp"
#include "ui/widgets/palette.hpp"
#include "ui/widgets/text.hpp"

#include <algorithm>

namespace halvex::ui {
namespace {

constexpr ImU32 light_separator = rgb(0xA1A29B);

// Over the visible part of the tile, and no popup or dialog over the pointer.
bool tile_hovered(const ImRect& tile)
{
    // The flags keep the highlight while a popup is open elsewhere or a widget is held down. The
    // final `true` tests against the current clip rectangle, so the part of a tile scrolled out of
    // view does not react.
    return ImGui::IsWindowHovered(
               ImGuiHoveredFlags_AllowWhenBlockedByPopup | ImGuiHoveredFlags_AllowWhenBlockedByActiveItem)
        && ImGui::IsMouseHoveringRect(tile.Min, tile.Max, true);
}

// Changes only the bytes a to z, independent of the locale, so the bytes of multi-byte UTF-8
// characters pass through unharmed.
std::string upper_ascii(std::string_view text)
{
    std::string out(text);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

// Hover-only text, announced as a label.
void name_label(GuiContext& ui, const CatalogEntry& row, const Galley& galley, ImVec2 at)
{
    paint_galley(ImGui::GetWindowDrawList(), at, galley);
    Response r { 0, at, { at.x + galley.size.x, at.y + galley.size.y } };
    // Announces the full name from the entry, not the galley's text, whose number of lines is
    // limited.
    announce(ui, AccessRole::Label, row.display_name, r);
}

// The running label left-aligned at x, centred on y; its bottom edge.
float paint_running_label(GuiContext& ui, const UiState& state, float x, float y)
{
    FontChoice mono = ui.font(family_monospace, 10);
    // Reads running_operation unchecked: call this only after row_running has returned true.
    std::string_view text = running_label(state.task.running_operation->kind);
    ImVec2 size = text_size(mono, text);
    float top = y - size.y * 0.5f;
    paint_text(ImGui::GetWindowDrawList(), mono, { x, top }, palette.hint_text, text);
    return top + size.y;
}

// The row's status button in `rect`, drawn in `look`, when the row has one.
void status_button_in(GuiContext& ui, const CatalogEntry& row, const UiState& state, const ImRect& rect, RowButton look,
    std::vector<AppAction>& actions)
{
    auto button = status_button(row, state);
    // The Manager's row has no button before a manifest is loaded; its place then stays empty.
    if (!button) return;
    // The caller's `look` brings fill, corners and font size for its form of row; the text, style
    // and enabled state come from the row's status.
    look.text = button->text;
    look.accessible_label = button->accessible_label;
    look.style = button->style;
    look.enabled = button->enabled;
    Response response = row_action_button(ui, rect, look);
    // A click must pass both tests: "Up to date" is disabled and has no action to dereference.
    if (response.clicked && button->enabled && button->action) actions.push_back(*button->action);
}

// Keeps two starts because the running label takes space only for a while; release_row_card
// centres the name by the resting one and uses the other as a lower bound.
struct NameTop {
    float now;  // where the name may start in this frame
    float at_rest;  // where it starts while the row is not running
};

// The top line of a card: badge and running label; where the name starts.
NameTop card_top_line(GuiContext& ui, const CatalogEntry& row, const UiState& state, float left, float top)
{
    bool running = row_running(row, state);
    float centre = top + 9;
    if (badge_shown(row, state)) {
        ImRect badge = channel_badge(ui, left, centre, row.offered.channel);
        if (!running) return { badge.Max.y + 4, badge.Max.y + 4 };
        float label_bottom = paint_running_label(ui, state, badge.Max.x + 8, centre);
        // The label may reach lower than the badge, so the lower edge of the two counts now, but
        // only the badge counts at rest. A badge 20 high ends at top + 19, which puts the resting
        // start at top + 23.
        return { std::max(badge.Max.y, label_bottom) + 4, badge.Max.y + 4 };
    }
    // Without a badge the label is the only thing on the top line, so the resting start is the top
    // itself. A label 12 high ends at top + 15 and moves the current start to top + 19.
    if (running) return { std::max(centre, paint_running_label(ui, state, left, centre)) + 4, top };
    return { top, top };
}

void card_strip(GuiContext& ui, const CatalogEntry& row, const UiState& state, const ImRect& strip,
    const CardMetrics& m, std::vector<AppAction>& actions)
{
    ImDrawList* painter = ImGui::GetWindowDrawList();
    float bh = m.strip_height;
    bool light = row.offer == OfferState::Update;
    // The Manager's row has no actions menu, so its status button takes the full width; other rows
    // give up a part as wide as the strip's nominal height.
    float right = strip.Max.x - (row.is_manager ? 0 : bh);
    // Filled across the whole strip before the button is drawn, so the chevron's part has the same
    // light ground as the button.
    if (light) painter->AddRectFilled(strip.Min, strip.Max, palette.primary_fill, 8, ImDrawFlags_RoundCornersBottom);
    status_button_in(ui, row, state, ImRect(strip.Min, { right, strip.Max.y }),
        { .dark_rest_fill = transparent,
            .corners = { 8, ImDrawFlags_RoundCornersBottom },
            .font_size = m.status_text_size },
        actions);
    if (!light) painter->AddLine(strip.Min, { strip.Max.x, strip.Min.y }, faint_border, 1);
    if (row.is_manager) return;
    float x = strip.Max.x - bh;
    painter->AddLine({ x, strip.Min.y + 8 }, { x, strip.Max.y - 8 }, light ? light_separator : faint_border, 1);
    row_actions_scope(
        ui, row, state, { x, strip.Min.y }, strip.Max, light ? palette.background : palette.muted_text, actions);
}

}  // namespace

void release_row_card(
    GuiContext& ui, const CatalogEntry& row, const UiState& state, ImRect tile, std::vector<AppAction>& actions)
{
    ImDrawList* painter = ImGui::GetWindowDrawList();
    float w = tile.GetWidth(), h = tile.GetHeight();
    bool hovered = tile_hovered(tile);
    painter->AddRectFilled(tile.Min, tile.Max, hovered ? palette.raised_fill : palette.dialog_fill, 8);

    CardMetrics m = card_metrics(h);
    float p = m.inset, left = tile.Min.x + p;
    bool running = row_running(row, state);
    NameTop name_top = card_top_line(ui, row, state, left, tile.Min.y + p);
    float y = name_top.now;

    float room = w - 2 * p;
    // Names wrap between words, so the widest single word decides whether a size fits the room.
    float size = fitted_name_size(m.name_size, room,
        [&](float s) { return widest_word_width(ui, row.display_name, ui.font(family_heading, s)); });
    FontChoice name_font = ui.font(family_heading, size);
    // Stays 1 inside the tile at the left, right and bottom, leaving room for the border.
    ImRect strip({ tile.Min.x + 1, tile.Max.y - m.strip_height }, { tile.Max.x - 1, tile.Max.y - 1 });
    float space = strip.Min.y - 8 - y;
    // Uses this frame's space, which the running label can shrink, so a name with two lines at
    // rest may get one while running.
    Galley name = text_galley(ui, row.display_name, name_font, room, name_line_count(space, name_font.size));
    // Centred above the strip; a running row keeps its name there, below the
    // running label, so the name does not jump when the progress bar appears.
    float rest_space = strip.Min.y - 8 - name_top.at_rest;
    // With a resting start of 40, the limit above the strip at 100 and a name 20 high, the name
    // sits at 40 + 20 = 60. A running start of 50 leaves it there; one of 65 would push it down to
    // 65. A name taller than the space starts at the resting top.
    y = std::max(y, name_top.at_rest + std::max(0.f, (rest_space - name.size.y) * 0.5f));
    name_label(ui, row, name, { left, y });

    if (running) {
        // Leaves a band 5 high whatever the strip: at a strip height of 56 the rectangle is 55
        // high and loses 25 at each end.
        float margin = (m.strip_height - 6) * 0.5f;
        AreaScope band({ strip.Min.x + p, strip.Min.y + margin }, { strip.Max.x - p, strip.Max.y - margin });
        row_operation_progress(ui, state);
    } else {
        card_strip(ui, row, state, strip, m, actions);
    }
    // Drawn last so that the fills of the tile and the strip do not cover the outline.
    painter->AddRect(tile.Min, tile.Max, hovered ? palette.border : faint_border, 8, 0, 1);
}

void release_row_compact(
    GuiContext& ui, const CatalogEntry& row, const UiState& state, ImRect tile, std::vector<AppAction>& actions)
{
    ImDrawList* painter = ImGui::GetWindowDrawList();
    bool hovered = tile_hovered(tile);
    painter->AddRectFilled(tile.Min, tile.Max, hovered ? palette.raised_fill : palette.dialog_fill, 8);

    // Keeps at least 8 free above and below, up to a height of 34: a tile of 44 gives 28, one of
    // 60 gives 34.
    float bh = std::min(tile.GetHeight() - 16, 34.f);
    float cy = (tile.Min.y + tile.Max.y) * 0.5f, top = cy - bh * 0.5f, bottom = cy + bh * 0.5f;
    // Measured from the right edge: with the tile ending at 500 and bh 34, the square spans 450 to
    // 484 and the status button 350 to 450. The Manager's row leaves the square empty, so status
    // buttons line up across rows.
    ImRect actions_square({ tile.Max.x - 16 - bh, top }, { tile.Max.x - 16, bottom });
    ImRect status({ actions_square.Min.x - 100, top }, { actions_square.Min.x, bottom });

    bool badge = badge_shown(row, state);
    float name_left = tile.Min.x + 16;
    // Keeps 12 before the status button and sets 64 aside for a badge. With the tile from 0 and
    // the status at 350, the name gets 322, or 258 with a badge; it never gets less than 40.
    float wrap = std::max(status.Min.x - 12 - name_left - (badge ? 64.f : 0.f), 40.f);
    Galley name = text_galley(ui, row.display_name, ui.font(family_semibold, 16), wrap, 1);
    name_label(ui, row, name, { name_left, cy - name.size.y * 0.5f });
    // Follows the measured width of the name, so the badge sits right behind a short name.
    if (badge) channel_badge(ui, name_left + name.size.x + 8, cy, row.offered.channel);

    if (row_running(row, state)) {
        float margin = (bh - 6) * 0.5f;
        AreaScope band({ status.Min.x, top + margin }, { status.Max.x, bottom - margin });
        row_operation_progress(ui, state);
        return;
    }
    status_button_in(
        ui, row, state, status, { .dark_rest_fill = palette.hover_fill, .corners = { 4 }, .font_size = 14 }, actions);
    if (!row.is_manager)
        row_actions_scope(ui, row, state, actions_square.Min, actions_square.Max, palette.muted_text, actions);
}

// `x` is the left edge and `y` the vertical centre. The returned rectangle lets card_top_line
// place the running label and the name around the badge.
ImRect channel_badge(GuiContext& ui, float x, float y, std::string_view channel)
{
    FontChoice mono = ui.font(family_monospace, 10);
    std::string text = upper_ascii(channel);
    ImVec2 content = text_size(mono, text);
    // The extra 14 and 6 are the padding of 7 at each side and 3 above and below, which the text
    // position further down must match.
    ImVec2 size { content.x + 14, content.y + 6 };
    ImRect bb({ x, y - size.y * 0.5f }, { x + size.x, y + size.y * 0.5f });
    // Takes the channel as given, not the upper-case text, because badge_colours compares
    // lower-case names.
    BadgeColours colours = badge_colours(channel);
    ImDrawList* painter = ImGui::GetWindowDrawList();
    painter->AddRectFilled(bb.Min, bb.Max, colours.fill, size.y * 0.5f);
    painter->AddRect(bb.Min, bb.Max, colours.border, size.y * 0.5f, 0, 1);
    paint_text(painter, mono, { bb.Min.x + 7, bb.Min.y + 3 }, colours.text, text);
    announce(ui, AccessRole::Label, badge_label(channel), { 0, bb.Min, bb.Max });
    return bb;
}

void row_operation_progress(GuiContext& ui, const UiState& state)
{
    // The bar's strip is as high as an interactive widget, usually higher
    // than the band it is given: centre it on the band.
    float room = ImGui::GetContentRegionAvail().y;
    // The space is negative when the bar is higher than the band: a band of 6 and a bar of 32 give
    // -13, which moves the bar up so that it overlaps both edges equally.
    add_space((room - theme(ui).interact_height) * 0.5f);
    feedback_bar(ui, row_progress_fraction(state));
}

}  // namespace halvex::ui
