#include "platform/folder_dialog.hpp"

namespace halvex::platform {

std::vector<std::string> zenity_folder_arguments(const FolderDialog& dialog)
{
    std::vector<std::string> args { "zenity", "--file-selection", "--directory", "--title=" + dialog.title };
    // A trailing separator makes zenity open the folder itself, not its parent.
    if (dialog.start) {
        std::string start = dialog.start->string();
        if (!start.ends_with('/')) start += '/';
        args.push_back("--filename=" + start);
    }
    return args;
}

PortalFolderRequest portal_folder_request(
    const FolderDialog& dialog, std::string_view unique_name, std::string_view token)
{
    // The portal names the Request after the caller: ":1.42" becomes "1_42".
    std::string sender(unique_name.starts_with(':') ? unique_name.substr(1) : unique_name);
    for (char& c : sender)
        if (c == '.') c = '_';
    PortalFolderRequest r;
    r.title = dialog.title;
    r.handle_token = std::string(token);
    r.request_path = "/org/freedesktop/portal/desktop/request/" + sender + "/" + r.handle_token;
    if (dialog.start) r.current_folder = dialog.start->string();
    return r;
}

}  // namespace halvex::platform
