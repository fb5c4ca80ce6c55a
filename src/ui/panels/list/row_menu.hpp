#pragma once
// The square chevron button at the right end of a release row and its popup
// menu of the less common actions for that product.

#include "app/actions.hpp"
#include "app/state.hpp"
#include "ui/shell/gui_context.hpp"

#include <string>
#include <vector>

namespace halvex::ui {

struct MenuEntry {
    std::string text;
    bool danger = false;
    AppAction action;
};

// At most one release per other channel, the newest downloadable one, in
// `versions` order; nothing already installed.
std::vector<Release> other_channel_releases(const CatalogEntry& row);
// The menu's entries, top to bottom.
std::vector<MenuEntry> row_menu_entries(const CatalogEntry& row);

// The button on the square, in an area of its own.
void row_actions_scope(GuiContext& ui, const CatalogEntry& row, const UiState& state, ImVec2 min, ImVec2 max,
    ImU32 chevron, std::vector<AppAction>& actions);
void row_actions_button(GuiContext& ui, const CatalogEntry& row, const UiState& state, ImVec2 min, ImVec2 max,
    ImU32 chevron, std::vector<AppAction>& actions);
void row_actions_menu(GuiContext& ui, const CatalogEntry& row, std::vector<AppAction>& actions);

}  // namespace halvex::ui
