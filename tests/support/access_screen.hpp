#pragma once
// A small screen of the application's own widgets for the accessibility
// tests: a button, a disabled button, a switch, a text field, a password
// field and a label, each recording what it did.

#include "ui/shell/containers.hpp"
#include "ui/widgets/buttons.hpp"
#include "ui/widgets/fields.hpp"
#include "ui/widgets/text.hpp"

#include <string>

namespace halvex::test {

struct AccessScreen {
    int installs = 0;  // clicks of "Install"
    int removes = 0;  // clicks of the disabled "Remove"
    bool automatic = false;  // the switch
    std::string email = "ann@example.com";
    std::string password = "hunter2";
    int email_changes = 0;

    void operator()(ui::GuiContext& c)
    {
        ui::begin_central_panel(c, { std::nullopt, 24 });
        ui::label(c, ui::RichText { "Releases", "", 14, 0xFFFFFFFF });
        if (ui::styled_button(c, ui::ButtonStyle::Primary, "Install", true, 120, 32, 14).clicked) ++installs;
        if (ui::styled_button(c, ui::ButtonStyle::Secondary, "Remove", false, 120, 32, 14).clicked) ++removes;
        ui::toggle_switch(c, automatic, "Automatic updates");
        if (ui::text_field(c, email, "Email", false, 40, 14).changed) ++email_changes;
        ui::text_field(c, password, "Password", true, 40, 14);
        ui::end_panel();
    }
};

}  // namespace halvex::test
