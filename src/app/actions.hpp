#pragma once
// What the widgets queue while a frame is drawn, and how each queued action
// changes the UI state after the frame: the busy rule, the operation
// requests and the settings save.

#include "app/state.hpp"
#include "app/tasks/runner.hpp"

#include <string>
#include <variant>

namespace halvex {

namespace actions {

struct SignInWithBrowser { };
struct CancelSignIn { };
struct CancelHostWait { };
struct SignInWithPassword { };
struct SignOut { };
struct CheckForUpdates { };
struct CheckManifest { };
struct RequestOperation {
    std::string key;
    OperationKind kind = OperationKind::Install;
};
struct RequestVersionOperation {
    std::string key;
    std::string version;
    bool side_by_side = false;
    OperationKind kind = OperationKind::Install;
};
struct ShowVersions {
    std::string key;
};
struct FindExistingInstallation {
    std::string key;
};
struct ManageInstallation { };
struct CloseVersions { };
struct ConfirmOperation { };
struct DismissDialogs { };
struct OpenSettings { };
struct CloseSettings { };
struct SaveSettings { };
struct ClearLog { };
struct OpenWebsite { };
// Something the window itself could not do: an error notice and log line.
struct ReportError {
    std::string message;
};
// Reads installed.json again in the background, without the busy mark: the
// window came to the front, and another window or program may have changed
// the records meanwhile.
struct ReloadRecords { };

}  // namespace actions

using AppAction = std::variant<actions::SignInWithBrowser, actions::CancelSignIn, actions::CancelHostWait,
    actions::SignInWithPassword, actions::SignOut, actions::CheckForUpdates, actions::CheckManifest,
    actions::RequestOperation, actions::RequestVersionOperation, actions::ShowVersions,
    actions::FindExistingInstallation, actions::ManageInstallation, actions::CloseVersions, actions::ConfirmOperation,
    actions::DismissDialogs, actions::OpenSettings, actions::CloseSettings, actions::SaveSettings, actions::ClearLog,
    actions::OpenWebsite, actions::ReportError, actions::ReloadRecords>;

// Whether the action still applies while a user task runs.
bool applies_while_busy(const AppAction& action);

void apply_action(TaskRunner runner, UiState& state, AppAction action);
void start_operation(const TaskRunner& runner, UiState& state, OperationRequest request);
OperationRequest operation_request_for_row(OperationKind kind, CatalogEntry row);
OperationRequest existing_installation_request(FoundInstallation found);

}  // namespace halvex
