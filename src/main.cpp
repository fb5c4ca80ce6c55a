// The program's entry: the update handshake's variable taken before any
// thread exists, the data folder opened and held for the life of the window,
// the services or the start-up error, then the window until it closes.

#include "app/startup.hpp"
#include "local_state/data_folder.hpp"
#include "platform/detached_thread.hpp"
#include "self_update/update_ready.hpp"
#include "services/services.hpp"
#include "sign_in/system_credential_store.hpp"
#include "ui/app.hpp"
#include "ui/shell/native_shell.hpp"
#include "website/service_config.hpp"
#include "website/url_opener.hpp"

#include <cstdio>
#include <optional>
#include <string>

namespace {

using halvex::StartupState;

StartupState startup_state(const halvex::Result<halvex::DataRoot>& root)
{
    if (!root) return std::unexpected(root.error());
    auto config = TRY(halvex::builtin_service_config());
    return halvex::services_new(
        std::move(config), root->path, std::make_shared<halvex::SystemCredentialStore>(), halvex::system_url_opener());
}

}  // namespace

int main()
{
    halvex::capture_update_ready();
    // Held open (on Windows without delete sharing) until the window has
    // closed, so the folder cannot be deleted or moved meanwhile.
    auto root = halvex::open_protected_data_root();
    StartupState startup = startup_state(root);
    auto create_app = [startup = std::move(startup)](
                          halvex::ui::CreationContext& creation) mutable -> std::unique_ptr<halvex::ui::AppObject> {
        return halvex::ui::app_new(creation.gui, std::move(startup));
    };
    auto shown = halvex::ui::run_native("Halvex Manager", halvex::ui::main_window_options(), std::move(create_app));
    root = std::unexpected(halvex::AppError::local(""));  // closes the data folder now
    int status = 0;
    if (!shown) {
        std::string line = "Error: " + shown.error().message + "\n";
        std::fputs(line.c_str(), stderr);
        std::fflush(stderr);
        status = 1;
    }
    // A worker still running (an install, a sign-in) is cut off here; its
    // journal lets the next start recover. Exit handlers and static
    // destructors never run under a worker, nor under one that is still
    // ending.
    halvex::end_process_if_threads_started(status);
    return status;
}
