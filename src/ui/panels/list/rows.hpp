#pragma once
// One tile of the release list: the card, or the compact row for low tiles,
// with the channel badge, the progress of a running operation, the status
// button and the row actions button.

#include "app/actions.hpp"
#include "app/state.hpp"
#include "ui/shell/gui_context.hpp"

#include <imgui_internal.h>
#include <string_view>
#include <vector>

namespace halvex::ui {

void release_row_card(
    GuiContext& ui, const CatalogEntry& row, const UiState& state, ImRect tile, std::vector<AppAction>& actions);
void release_row_compact(
    GuiContext& ui, const CatalogEntry& row, const UiState& state, ImRect tile, std::vector<AppAction>& actions);

// From the left edge x, centred on y; the badge's rectangle.
ImRect channel_badge(GuiContext& ui, float x, float y, std::string_view channel);
// The bar of the running row, in the middle of the area it is given.
void row_operation_progress(GuiContext& ui, const UiState& state);

}  // namespace halvex::ui
