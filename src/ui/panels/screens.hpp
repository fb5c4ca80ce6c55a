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

void release_list_screen(GuiContext& context, UiState& state, Actions& actions);
void sign_in_screen(GuiContext& context, UiState& state, Actions& actions);
void confirm_modal(GuiContext& context, UiState& state, Actions& actions);
void host_open_modal(GuiContext& context, UiState& state, Actions& actions);
void manage_installation_modal(GuiContext& context, UiState& state, bool idle, Actions& actions);
void versions_modal(GuiContext& context, UiState& state, Actions& actions);
void settings_modal(GuiContext& context, UiState& state, Actions& actions);
// The floating notice; true when the user closed it in this frame. Tone 7 is
// an error, 5 a success.
bool show_notice(GuiContext& context, int tone, std::string_view text);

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
