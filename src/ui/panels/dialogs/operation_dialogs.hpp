#pragma once
// The dialogs of operations on installed plug-ins: confirming an uninstall,
// waiting for a plug-in a host still has open, and the result of "Find
// existing installation". Each draws one frame and returns what it queued.

#include "app/actions.hpp"
#include "app/state.hpp"
#include "ui/shell/gui_context.hpp"

#include <string>
#include <vector>

namespace halvex::ui {

std::vector<AppAction> confirm_modal(GuiContext& ui, const OperationRequest& request);
std::vector<AppAction> host_open_modal(GuiContext& ui, const HostWait& wait);
std::vector<AppAction> manage_installation_modal(GuiContext& ui, const FoundInstallation& found, bool enabled);

void confirm_dialog_body(GuiContext& ui, const OperationRequest& request, std::vector<AppAction>& actions);
void confirm_detail_text(GuiContext& ui);
void confirm_buttons(GuiContext& ui, std::vector<AppAction>& actions);
void host_open_dialog_body(GuiContext& ui, const HostWait& wait, std::vector<AppAction>& actions);
void manage_installation_dialog_body(
    GuiContext& ui, const FoundInstallation& found, bool enabled, std::vector<AppAction>& actions);

// "Uninstall Name?", or "Uninstall Name 1.2?" when the request acts on a
// version other than the offered one or on a side-by-side copy.
std::string confirm_heading(const OperationRequest& request);

}  // namespace halvex::ui
