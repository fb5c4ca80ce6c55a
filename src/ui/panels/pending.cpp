// Panels not built yet draw nothing; each body gives way to its panel's own
// module as that lands.

#include "ui/panels/screens.hpp"

namespace halvex::ui {

Actions sign_in_screen(GuiContext&, UiState&)
{
    return {};
}
Actions versions_modal(GuiContext&, UiState&)
{
    return {};
}

bool show_notice(GuiContext&, int, std::string_view)
{
    return false;
}

}  // namespace halvex::ui
