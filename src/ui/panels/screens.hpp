#pragma once
// The screens and dialogs the frame draws, each a function of the UI state
// that appends the actions it queues. The frame reaches them through
// `Panels`, so that its own rules (which screen, which one dialog) are tested
// apart from the panels' drawing.

#include "app/actions.hpp"
#include "ui/shell/gui_context.hpp"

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
bool notice_panel(GuiContext& ui, int tone, std::string_view text);

// The panels' own modules also have functions of these names over the parts
// of the state they draw; the pointer types below pick the frame's forms.
using ScreenPanel = Actions (*)(GuiContext&, UiState&);
struct Panels {
    Actions (*release_list)(GuiContext&, const UiState&) = release_list_screen;
    ScreenPanel sign_in = sign_in_screen;
    ScreenPanel confirm = confirm_modal;
    ScreenPanel host_open = host_open_modal;
    Actions (*manage_installation)(GuiContext&, UiState&, bool) = manage_installation_modal;
    ScreenPanel versions = versions_modal;
    ScreenPanel settings = settings_modal;
    bool (*notice)(GuiContext&, int, std::string_view) = notice_panel;
};

}  // namespace halvex::ui
