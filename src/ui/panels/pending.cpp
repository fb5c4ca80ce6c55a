// Panels not built yet draw nothing; each body gives way to its panel's own
// module as that lands.

#include "ui/panels/screens.hpp"

namespace halvex::ui {

void release_list_screen(GuiContext&, UiState&, Actions&) { }
void sign_in_screen(GuiContext&, UiState&, Actions&) { }
void confirm_modal(GuiContext&, UiState&, Actions&) { }
void host_open_modal(GuiContext&, UiState&, Actions&) { }
void manage_installation_modal(GuiContext&, UiState&, bool, Actions&) { }
void versions_modal(GuiContext&, UiState&, Actions&) { }
void settings_modal(GuiContext&, UiState&, Actions&) { }

bool show_notice(GuiContext&, int, std::string_view)
{
    return false;
}

}  // namespace halvex::ui
