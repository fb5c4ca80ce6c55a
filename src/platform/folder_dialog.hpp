#pragma once
// The system's folder-selection dialog: IFileOpenDialog on Windows, the
// desktop portal's FileChooser on Linux with zenity where no portal answers.
// Blocks the calling thread until the user has chosen or cancelled.

#include "base/io_error.hpp"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace halvex::platform {

struct FolderDialog {
    std::string title;
    std::optional<std::filesystem::path> start;  // none: the system chooses
};

// The chosen folder; none when the user cancelled. An error when no dialog
// could be shown at all, its message naming what was tried.
IoResult<std::optional<std::filesystem::path>> show_folder_dialog(const FolderDialog& dialog);

// The parts of the Linux dialogs that are plain values, kept here so that
// both targets test them.

// zenity's argument list, program name first: each option one argument in
// its "--name=value" form, so no title or folder can pass for an option.
std::vector<std::string> zenity_folder_arguments(const FolderDialog& dialog);

// org.freedesktop.portal.FileChooser.OpenFile's arguments and the object
// path its Request will have, from the caller's unique bus name.
struct PortalFolderRequest {
    std::string parent_window;  // empty: no parent known
    std::string title;
    std::string handle_token;
    std::string request_path;
    bool directory = true;
    bool modal = true;
    std::optional<std::string> current_folder;  // the path's bytes; sent with a terminating NUL
};
PortalFolderRequest portal_folder_request(
    const FolderDialog& dialog, std::string_view unique_name, std::string_view token);

}  // namespace halvex::platform
