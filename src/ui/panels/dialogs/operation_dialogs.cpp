/*
 * Each dialog function makes an empty action list, hands dialog_frame a lambda that draws the
 * body, and returns what the frame queued. The body functions draw text and buttons and append an
 * action for a click; they change no state themselves, so the caller must carry the actions out.
 * The frame's own close result is turned into a DismissDialogs by the uninstall and installation
 * dialogs and dropped by the host-wait dialog.
 */
#include "ui/panels/dialogs/operation_dialogs.hpp"

#include "platform/path_text.hpp"
#include "ui/panels/dialogs/dialog_frame.hpp"
#include "ui/widgets/buttons.hpp"
#include "ui/widgets/response.hpp"
#include "ui/widgets/text.hpp"

namespace halvex::ui {
namespace {

Response dialog_button(GuiContext& ui, ButtonStyle style, std::string_view text, bool enabled = true)
{
    return styled_button(ui, style, text, enabled, 0, 32, 14);
}

// The text comes by value so that it can be moved on, whether the caller passes a literal, a
// joined string or a field of const state.
void body_label(GuiContext& ui, std::string text, ImU32 colour, std::string_view style = "Body")
{
    label(ui, styled_text(ui, std::move(text), style, colour), 0, true);
}

}  // namespace

std::string confirm_heading(const OperationRequest& request)
{
    const std::string& name = request.entry.display_name;
    // A side-by-side copy counts as another version even when the numbers match, since the name
    // alone would not tell it from the main copy. With 1.3 offered, a request for 1.2 names the
    // version; a request for 1.3 on the main copy shows the bare name.
    bool other_version = request.release.version != request.entry.offered.version || request.side_by_side;
    std::string name_part = other_version ? name + " " + request.release.version : name;
    return "Uninstall " + name_part + "?";
}

std::vector<AppAction> confirm_modal(GuiContext& ui, const OperationRequest& request)
{
    std::vector<AppAction> actions;
    // dialog_frame runs the lambda before it returns, so capturing the local list by reference
    // holds, and a button's action stands before the DismissDialogs of a close in the same frame.
    if (dialog_frame(ui, "##confirm-dialog", 380, [&] { confirm_dialog_body(ui, request, actions); }))
        actions.emplace_back(actions::DismissDialogs {});
    return actions;
}

void confirm_dialog_body(GuiContext& ui, const OperationRequest& request, std::vector<AppAction>& actions)
{
    label(ui, heading_text(ui, confirm_heading(request)), 0, true);
    confirm_detail_text(ui);
    add_space(8);
    confirm_buttons(ui, actions);
}

void confirm_detail_text(GuiContext& ui)
{
    body_label(ui, "This deletes the plugin files.", palette.muted_text);
}

void confirm_buttons(GuiContext& ui, std::vector<AppAction>& actions)
{
    if (dialog_button(ui, ButtonStyle::Danger, "Uninstall").clicked) actions.emplace_back(actions::ConfirmOperation {});
    ImGui::SameLine();
    // The keyboard starts on the harmless choice: Enter alone never deletes.
    Response cancel = dialog_button(ui, ButtonStyle::Quiet, "Cancel");
    start_focus_here(ui, cancel);
    if (cancel.clicked) actions.emplace_back(actions::DismissDialogs {});
}

std::vector<AppAction> host_open_modal(GuiContext& ui, const HostWait& wait)
{
    std::vector<AppAction> actions;
    // This dialog cannot be closed: only its "Cancel" acts.
    dialog_frame(ui, "##host-open-dialog", 420, [&] { host_open_dialog_body(ui, wait, actions); });
    return actions;
}

void host_open_dialog_body(GuiContext& ui, const HostWait& wait, std::vector<AppAction>& actions)
{
    label(ui, heading_text(ui, wait.name + " is open"), 0, true);
    body_label(ui, "Close it to continue. This window carries on by itself.", palette.muted_text);
    body_label(ui, wait.reason, palette.muted_text, "Small");
    add_space(8);
    // Cancelling queues CancelHostWait, not the DismissDialogs of the other dialogs, so the wait
    // itself gets its own action.
    if (dialog_button(ui, ButtonStyle::Quiet, "Cancel").clicked) actions.emplace_back(actions::CancelHostWait {});
}

std::vector<AppAction> manage_installation_modal(GuiContext& ui, const FoundInstallation& found, bool enabled)
{
    std::vector<AppAction> actions;
    if (dialog_frame(ui, "##manage-installation-dialog", 520,
            [&] { manage_installation_dialog_body(ui, found, enabled, actions); }))
        actions.emplace_back(actions::DismissDialogs {});
    return actions;
}

void manage_installation_dialog_body(
    GuiContext& ui, const FoundInstallation& found, bool enabled, std::vector<AppAction>& actions)
{
    label(ui, heading_text(ui, found.entry.display_name), 0, true);
    // An empty bundle list is the "not found" case: the version and the paths are read only when
    // there is at least one bundle.
    if (!found.found.bundles.empty()) {
        body_label(ui, "Verified version " + found.found.release.version, palette.text);
        for (const auto& bundle : found.found.bundles)
            body_label(ui, platform::path_display(bundle.path), palette.text);
        body_label(ui,
            "Install a managed copy here using your current format settings. Existing files are kept as a backup.",
            palette.text);
        // `enabled` reaches this button alone. "Close" below keeps the default of true, so the
        // dialog can be left while managing is held back.
        if (dialog_button(ui, ButtonStyle::Primary, "Manage installation", enabled).clicked)
            actions.emplace_back(actions::ManageInstallation {});
    } else {
        body_label(ui, "No matching installation of the current release was found in your enabled plugin folders.",
            palette.text);
    }
    if (dialog_button(ui, ButtonStyle::Secondary, "Close").clicked) actions.emplace_back(actions::DismissDialogs {});
}

}  // namespace halvex::ui
