#pragma once
// Folder picks from the "Browse…" buttons: each pick runs the system's folder
// dialog on a detached thread of its own and hands the chosen folder to the
// settings window through one locked list, which the window empties every
// frame.

#include "platform/folder_dialog.hpp"
#include "ui/shell/gui_context.hpp"
#include "ui/shell/repaint.hpp"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace halvex::ui {

struct FolderPick {
    std::uint8_t is_clap = 0;  // 1 the CLAP folder, 0 the VST3 folder
    std::filesystem::path path;
    std::string unavailable;  // no dialog could be shown: why, and nothing was picked

    bool operator==(const FolderPick&) const = default;
};

struct FolderPickList {
    std::mutex mutex;
    std::vector<FolderPick> picks;
};
using FolderPickQueue = std::shared_ptr<FolderPickList>;

// Shows a folder dialog and waits; none when cancelled, an error when no
// dialog could be shown. Tests give their own.
using FolderPicker = std::function<IoResult<std::optional<std::filesystem::path>>(const platform::FolderDialog&)>;

// The queue of the context, made empty on first use.
FolderPickQueue folder_pick_queue(GuiContext& ui);
// Moves every waiting pick out, in the order they were appended.
std::vector<FolderPick> take_folder_picks(const FolderPickQueue& queue);

// The picker thread's body: the dialog titled for the format, starting in
// the start folder when that is an existing folder; a chosen folder, or the
// reason no dialog could be shown, is appended and a frame asked for.
void pick_install_folder(
    std::string start_text, bool is_clap, FolderPickQueue queue, RepaintHandle repaint, const FolderPicker& picker);
// Runs pick_install_folder on a detached thread; false when no thread could
// be started (the click is then dropped).
bool start_folder_picker(
    std::string start_text, bool is_clap, FolderPickQueue queue, RepaintHandle repaint, FolderPicker picker);

}  // namespace halvex::ui
