// The frame's forms of the screens and dialogs: each draws its panel from
// the part of the state that opened it (the frame calls a dialog only while
// that part is present) and returns what it queued.

#include "ui/panels/dialogs/operation_dialogs.hpp"
#include "ui/panels/login/login.hpp"
#include "ui/panels/screens.hpp"
#include "ui/panels/settings/settings_window.hpp"
#include "ui/panels/versions/versions.hpp"
#include "ui/widgets/feedback.hpp"

namespace halvex::ui {

Actions sign_in_screen(GuiContext& ui, UiState& state)
{
    Actions actions;
    sign_in_screen(ui, state, actions);
    return actions;
}

Actions versions_modal(GuiContext& ui, UiState& state)
{
    Actions actions;
    versions_modal(ui, state, actions);
    return actions;
}

bool notice_panel(GuiContext& ui, int tone, std::string_view text)
{
    return show_notice(ui, static_cast<NoticeTone>(tone), text);
}

Actions confirm_modal(GuiContext& ui, UiState& state)
{
    return state.pending_confirmation ? confirm_modal(ui, *state.pending_confirmation) : Actions {};
}

Actions host_open_modal(GuiContext& ui, UiState& state)
{
    return state.task.host_wait ? host_open_modal(ui, *state.task.host_wait) : Actions {};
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
