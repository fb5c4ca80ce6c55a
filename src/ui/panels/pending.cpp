// Panels not built yet draw nothing; each body gives way to its panel's own
// module as that lands.

#include "ui/panels/screens.hpp"

namespace halvex::ui {

Actions sign_in_screen(GuiContext&, UiState&)
{
    return {};
}
Actions confirm_modal(GuiContext&, UiState&)
{
    return {};
}
Actions host_open_modal(GuiContext&, UiState&)
{
    return {};
}
Actions manage_installation_modal(GuiContext&, UiState&, bool)
{
    return {};
}
Actions versions_modal(GuiContext&, UiState&)
{
    return {};
}
Actions settings_modal(GuiContext&, UiState&)
{
    return {};
}

bool show_notice(GuiContext&, int, std::string_view)
{
    return false;
}

}  // namespace halvex::ui
