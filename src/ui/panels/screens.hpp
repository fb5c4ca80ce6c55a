#pragma once
// The screens and dialogs the frame draws, each a function of the UI state
// that appends the actions it queues. The frame reaches them through
// `Panels`, so that its own rules (which screen, which one dialog) are tested
// apart from the panels' drawing.

#include "ui/actions.hpp"
#include "ui/gui_context.hpp"

#include <string_view>
#include <vector>

namespace halvex::ui {

using Actions = std::vector<AppAction>;

// Each returns the actions its widgets queued in this frame.
Actions release_list_screen(GuiContext& ui, const UiState& state);
Actions sign_in_screen(GuiContext& ui, UiState& state);
Actions confirm_modal(GuiContext& ui, UiState& state);
Actions host_open_modal(GuiContext& ui, UiState& state);
Actions manage_installation_modal(GuiContext& ui, UiState& state, bool idle);
Actions versions_modal(GuiContext& ui, UiState& state);
Actions settings_modal(GuiContext& ui, UiState& state);
// The floating notice; true when the user closed it in this frame. Tone 7 is
// an error, 5 a success.
bool show_notice(GuiContext& ui, int tone, std::string_view text);

struct Panels {
    decltype(&release_list_screen) release_list = release_list_screen;
    decltype(&sign_in_screen) sign_in = sign_in_screen;
    decltype(&confirm_modal) confirm = confirm_modal;
    decltype(&host_open_modal) host_open = host_open_modal;
    decltype(&manage_installation_modal) manage_installation = manage_installation_modal;
    decltype(&versions_modal) versions = versions_modal;
    decltype(&settings_modal) settings = settings_modal;
    decltype(&show_notice) notice = show_notice;
};

}  // namespace halvex::ui
