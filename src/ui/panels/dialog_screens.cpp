// The frame's forms of the dialogs: each draws its dialog from the part of
// the state that opened it (the frame calls one only while that part is
// present).

#include "ui/panels/dialogs/operation_dialogs.hpp"
#include "ui/panels/screens.hpp"
#include "ui/panels/settings/settings_window.hpp"

namespace halvex::ui {

Actions confirm_modal(GuiContext& ui, UiState& state)
{
    return state.pending_confirmation ? confirm_modal(ui, *state.pending_confirmation) : Actions {};
}

Actions host_open_modal(GuiContext& ui, UiState& state)
{
    return state.host_wait ? host_open_modal(ui, *state.host_wait) : Actions {};
}

Actions manage_installation_modal(GuiContext& ui, UiState& state, bool idle)
{
    return state.found_installation ? manage_installation_modal(ui, *state.found_installation, idle) : Actions {};
}

Actions settings_modal(GuiContext& ui, UiState& state)
{
    return settings_modal(ui, state, platform::show_folder_dialog);
}

}  // namespace halvex::ui
