#pragma once
// The settings window: the CLAP and VST3 switches with their install
// folders, the automatic VST3 rule, the activity log, "Check for updates" and
// "Sign out". It edits the settings, the folder texts of the UI state in
// place and queues a save after every change.

#include "app/actions.hpp"
#include "app/state.hpp"
#include "ui/panels/settings/folder_pick.hpp"
#include "ui/shell/gui_context.hpp"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace halvex::ui {

// Applies the waiting folder picks and draws the window for one frame.
std::vector<AppAction> settings_modal(
    GuiContext& ui, UiState& state, const FolderPicker& picker = platform::show_folder_dialog);

void settings_window_body(
    GuiContext& ui, UiState& state, bool vst3_shown, const FolderPicker& picker, std::vector<AppAction>& actions);
// `note`: why the last save refused the folder text, shown under the row.
// `defaults` are those of the state, worked out when the settings loaded.
void folder_row(GuiContext& ui, bool enabled, bool is_clap, std::string& folder_text, const DefaultFolders& defaults,
    const FolderPicker& picker, std::vector<AppAction>& actions, const std::optional<std::string>& note);
void folder_row_contents(GuiContext& ui, bool is_clap, std::string& folder_text, const DefaultFolders& defaults,
    const FolderPicker& picker, std::vector<AppAction>& actions);
void folder_path_field(
    GuiContext& ui, std::string& folder_text, const std::string& hint, float width, std::vector<AppAction>& actions);
void settings_buttons(GuiContext& ui, const UiState& state, std::vector<AppAction>& actions);
void log_section(GuiContext& ui, const UiState& state, std::vector<AppAction>& actions);
void log_rows(GuiContext& ui, const std::vector<LogEntry>& log);
void log_row(GuiContext& ui, const LogEntry& entry);

// The hint of a folder field: the default folder of the bundle name, as
// "~/rest" when it lies inside `home`.
std::string folder_hint(const std::filesystem::path& default_folder, const std::filesystem::path& home);

}  // namespace halvex::ui
