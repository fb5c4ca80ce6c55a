#include "ui/panels/dialogs/dialog_frame.hpp"

#include "ui/shell/containers.hpp"

namespace halvex::ui {

bool dialog_frame(GuiContext& ui, std::string_view id, float body_width, const std::function<void()>& body)
{
    // The shell's modal carries the look: backdrop black 100, fill #0F1417,
    // 1 px #39444A, radius 12, margin 24, shadow (0, 8) blur 24 black 89.
    static const DialogFrame frame {};
    bool close = false;
    begin_modal(ui, id, body_width, frame, close);
    body();
    end_modal();
    return close;
}

}  // namespace halvex::ui
