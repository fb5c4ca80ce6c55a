#pragma once
// The main screen of a signed-in user: one tile per release row, placed so
// that all fit without scrolling when they can, and the texts of an empty
// list. A function of the state that returns the actions its widgets queued.

#include "app/actions.hpp"
#include "app/state.hpp"
#include "ui/panels/list/layout.hpp"
#include "ui/shell/gui_context.hpp"

#include <string_view>
#include <vector>

namespace halvex::ui {

std::vector<AppAction> release_list_screen(GuiContext& ui, const UiState& state);
void release_list_area(GuiContext& ui, float column_width, const UiState& state, std::vector<AppAction>& actions);
void tile_grid(GuiContext& ui, const UiState& state, const TileLayout& layout, std::vector<AppAction>& actions);
void scrolling_tile_grid(GuiContext& ui, float width, const UiState& state, std::vector<AppAction>& actions);
void release_row(GuiContext& ui, const CatalogEntry& row, const UiState& state, float tile_width, float tile_height,
    std::vector<AppAction>& actions);
void nothing_to_show(GuiContext& ui, std::string_view message);
void empty_list_message(GuiContext& ui, std::string_view text);

// The message of the empty frame, and the one below a list holding only the
// Manager's own row (none when the manifest has releases).
std::string_view nothing_to_show_message(const UiState& state);
std::optional<std::string_view> below_list_message(const UiState& state);

}  // namespace halvex::ui
