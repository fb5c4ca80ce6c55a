#pragma once
// The versions window: every version of one product, newest first, each with
// its install or uninstall button, and the choice to keep the installed
// version beside a new one.

#include "app/actions.hpp"
#include "app/state.hpp"
#include "ui/shell/gui_context.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace halvex::ui {

// Draws the window while `versions_key` names a product of the rows; queues
// `CloseVersions` when the product is gone or the user closes it.
void versions_modal(GuiContext& ui, UiState& state, std::vector<AppAction>& actions);

void versions_dialog_body(GuiContext& ui, const CatalogEntry& entry, UiState& state, std::vector<AppAction>& actions);

// What a version's row offers.
struct VersionChoice {
    bool installed = false;  // as the main copy or a side copy
    bool downloadable = false;  // a release of it with a url
    bool side = false;  // an install keeps the main copy beside it
};
VersionChoice version_choice(const CatalogEntry& entry, std::string_view version, bool keep_installed);

// The action of the row's button; none for a version that is neither
// installed nor downloadable.
std::optional<AppAction> version_row_action(const CatalogEntry& entry, std::string_view version, bool keep_installed);

// A channel badge shows only to testers, only for "alpha" and "beta".
bool shows_channel_badge(bool tester, std::string_view channel);

std::string keep_installed_label(std::string_view version);

}  // namespace halvex::ui
