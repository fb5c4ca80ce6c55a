/*
 * Lays out the release list and its empty states from a read-only UiState. release_list_screen
 * centres a column and hands it to release_list_area, which shows an empty frame or picks a
 * fitting grid or a scrolling one. Both grids end in tile_grid, which places each tile by absolute
 * position and lets release_row choose the card or the compact form. One action list is passed
 * down by reference through all of them and returned at the top.
 */
#include "ui/panels/list/list_screen.hpp"

#include "ui/panels/list/rows.hpp"
#include "ui/widgets/feedback.hpp"
#include "ui/widgets/frame.hpp"
#include "ui/widgets/palette.hpp"
#include "ui/widgets/text.hpp"

#include <algorithm>
#include <imgui_internal.h>

namespace halvex::ui {
namespace {

constexpr std::string_view nothing_yet = "Nothing is available for this account yet.";
constexpr std::string_view none_published = "No downloads are published for this account yet.";
constexpr std::string_view not_loaded = "The plugin list could not be loaded. Settings has the details.";

// True for an empty list as well, because all_of holds on an empty range; release_list_area relies
// on this to show a message while busy with no rows.
bool only_manager_rows(const UiState& state)
{
    return std::ranges::all_of(state.rows, [](const CatalogEntry& row) { return row.is_manager; });
}

void empty_frame(GuiContext& ui, const UiState& state)
{
    framed({ palette.dialog_fill, palette.border, 1, 8, 16 },
        [&] { nothing_to_show(ui, nothing_to_show_message(state)); });
}

}  // namespace

std::string_view nothing_to_show_message(const UiState& state)
{
    // A missing manifest gives the general text here, whereas below_list_message reports it as a
    // failed load.
    if (state.manifest && state.manifest->releases.empty()) return none_published;
    return nothing_yet;
}

std::optional<std::string_view> below_list_message(const UiState& state)
{
    if (!state.manifest) return not_loaded;
    if (state.manifest->releases.empty()) return none_published;
    return std::nullopt;
}

std::vector<AppAction> release_list_screen(GuiContext& ui, const UiState& state)
{
    std::vector<AppAction> actions;
    ImVec2 available = ImGui::GetContentRegionAvail();
    // Leaves 96 across both sides and stops growing at 3200. An available width of 1280 gives a
    // column of 1184 and margins of 48; 4000 gives 3200 and 400.
    float column = std::min(available.x - 96, 3200.f);
    float margin = round_to_32nd((available.x - column) * 0.5f);
    ImVec2 at = ImGui::GetCursorScreenPos();
    {
        // The area is the column itself, so the grid centred in it has a
        // margin of the same width on either side.
        ImGuiWindow* window = ImGui::GetCurrentWindow();
        AreaScope area({ at.x + margin, at.y }, { at.x + margin + column, window->ContentRegionRect.Max.y });
        release_list_area(ui, column, state, actions);
    }
    // Advances the layout by the whole region measured at the start, not by what the tiles used.
    ImGui::ItemSize(available);
    return actions;
}

void release_list_area(GuiContext& ui, float column_width, const UiState& state, std::vector<AppAction>& actions)
{
    claim_width(column_width);
    ImVec2 available = ImGui::GetContentRegionAvail();
    std::size_t n = state.rows.size();
    // An empty list gets the frame only when idle. While busy it takes the other branch: no tiles
    // mean the scrolling form, which returns at once, and only the message below the list can
    // appear.
    if (n == 0 && !state.is_busy()) {
        empty_frame(ui, state);
    } else {
        LayoutChoice choice = choose_tile_layout(n, available.x, available.y);
        // The scrolling grid works out its own layout from the width, so choice.layout is used
        // only for the forms that fit.
        if (choice.form == TileForm::Scrolling)
            scrolling_tile_grid(ui, available.x, state, actions);
        else
            tile_grid(ui, state, choice.layout, actions);
        if (auto message = only_manager_rows(state) ? below_list_message(state) : std::nullopt)
            empty_list_message(ui, *message);
    }
}

void tile_grid(GuiContext& ui, const UiState& state, const TileLayout& layout, std::vector<AppAction>& actions)
{
    ImVec2 available = ImGui::GetContentRegionAvail();
    ImVec2 at = ImGui::GetCursorScreenPos();
    std::size_t n = state.rows.size();
    GridPlacement place = grid_placement(layout, n, available.x, available.y);
    float y = at.y + place.top;
    // Steps one row at a time: 5 tiles in 2 columns start rows at 0, 2 and 4, and the inner bound
    // cuts the last row to one tile. `columns` must be at least 1, or the loop would never
    // advance.
    for (std::size_t first = 0; first < n; first += layout.columns) {
        float x = at.x + place.left;
        for (std::size_t i = first; i < std::min(n, first + layout.columns); ++i) {
            // Each tile needs its position set anew, because release_row submits an item that
            // moves the cursor.
            place_cursor({ x, y });
            release_row(ui, state.rows[i], state, layout.tile_width, layout.tile_height, actions);
            x += layout.tile_width + layout.gap;
        }
        y += layout.tile_height + layout.gap;
    }
    // Below the grid, the next item follows one gap under the last row.
    place_cursor({ at.x, n == 0 ? at.y + place.top : y });
}

void scrolling_tile_grid(GuiContext& ui, float width, const UiState& state, std::vector<AppAction>& actions)
{
    TileLayout layout = scrolling_layout(width);
    float height = ImGui::GetContentRegionAvail().y;
    std::size_t n = state.rows.size();
    if (n == 0) return;  // an empty scroll area shows nothing
    GridPlacement place = grid_placement(layout, n, width, height);
    auto rows = static_cast<float>(place.rows);
    // Gaps lie only between rows: 3 rows of 120 with a gap of 10 and no top space make 380. The
    // early return above means there is at least one tile here.
    float content = place.top + rows * layout.tile_height + (rows - 1) * layout.gap;
    // As high as its content up to the area's height; its scroll bar lies
    // right of the grid, which keeps the full width.
    float bar = ImGui::GetStyle().ScrollbarSize;
    ImGui::BeginChild("##tiles", { width + bar, std::min(content, height) }, ImGuiChildFlags_None,
        ImGuiWindowFlags_NavFlattened | ImGuiWindowFlags_NoBackground);
    {
        // Repeats the width and height given to grid_placement above, because tile_grid measures
        // its region and asks for the placement again. The child's own height may be less, and a
        // different top offset would no longer match `content`.
        AreaScope inner(ImGui::GetCursorScreenPos(),
            { ImGui::GetCursorScreenPos().x + width, ImGui::GetCursorScreenPos().y + height });
        tile_grid(ui, state, layout, actions);
    }
    // Submits an item of the grid's full height, so the child's scroll range covers the rows
    // beyond its visible part.
    ImGui::Dummy({ width, content });
    ImGui::EndChild();
}

void release_row(GuiContext& ui, const CatalogEntry& row, const UiState& state, float tile_width, float tile_height,
    std::vector<AppAction>& actions)
{
    ImVec2 at = ImGui::GetCursorScreenPos();
    ImRect tile(at, { at.x + tile_width, at.y + tile_height });
    ImGui::ItemSize(tile.GetSize());
    // Id 0 registers the tile for layout without making it a widget. The result is ignored, so a
    // clipped tile is still drawn.
    ImGui::ItemAdd(tile, 0);
    // Buttons in different tiles can share a label; the row's key keeps their identifiers apart,
    // so keys must differ between rows.
    ImGui::PushID(row.key.data(), row.key.data() + row.key.size());
    {
        AreaScope area(tile.Min, tile.Max);
        // The height alone decides, also in the scrolling grid: exactly 112 is still a card.
        if (tile_height < card_min_height)
            release_row_compact(ui, row, state, tile, actions);
        else
            release_row_card(ui, row, state, tile, actions);
    }
    ImGui::PopID();
}

void nothing_to_show(GuiContext& ui, std::string_view message)
{
    claim_width(ImGui::GetContentRegionAvail().x);
    empty_placeholder(ui, "Nothing to show", message);
}

void empty_list_message(GuiContext& ui, std::string_view text)
{
    ImGui::BeginGroup();
    add_space(24);
    label(ui, styled_text(ui, std::string(text), "Body", palette.muted_text), 0.5f);
    ImGui::EndGroup();
}

}  // namespace halvex::ui
