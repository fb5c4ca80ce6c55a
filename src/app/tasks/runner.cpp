#include "app/tasks/runner.hpp"

#include "app/tasks/task_bodies.hpp"
#include "platform/detached_thread.hpp"

namespace halvex {
namespace {

constexpr const char* refused_start = "A background task could not be started.";

// Without a thread the task never runs: say so, and end the busy mark that
// its caller set, as the task itself would have.
void report_refused_start(const TaskRunner& runner, std::optional<TaskKind> kind)
{
    send_task_event(runner, events::Notice { refused_start, LogLevel::Error });
    if (kind) send_task_event(runner, events::TaskFinished { *kind });
}

void launch(const TaskRunner& runner, std::optional<TaskKind> kind, std::function<void()> body)
{
    if (!runner.launch(kind, std::move(body))) report_refused_start(runner, kind);
}

// A background task without a busy mark ends with its own event, `Event`
// { result, stamp }. Without a thread that event carries the refusal, so
// what waits for it ends and the next occasion tries again.
template <typename Event>
void launch_background(const TaskRunner& runner, std::function<void()> body, std::uint64_t stamp)
{
    if (!runner.launch(std::nullopt, std::move(body)))
        send_task_event(runner, Event { std::unexpected(AppError::local(refused_start)), stamp });
}

}  // namespace

TaskLauncher detached_thread_launcher()
{
    return [](std::optional<TaskKind>, std::function<void()> body) { return start_detached_thread(std::move(body)); };
}

void send_task_event(const TaskRunner& runner, TaskEvent event)
{
    // A failed send means the window is gone: the event is dropped, and the
    // repaint request then reaches a context that no longer draws.
    runner.sender.send(std::move(event));
    if (runner.repaint) runner.repaint->request_repaint();
}

void OperationProgressReporter::report(std::uint64_t received, bool size_declared, std::uint64_t declared_size)
{
    send_task_event(runner_, events::Progress { size_declared, declared_size, received });
}

void spawn_startup_check(const TaskRunner& runner)
{
    TaskContext context { runner, TaskKind::Startup };
    launch(runner, TaskKind::Startup, [context] { startup_check_task(context); });
}

void spawn_website_sign_in(const TaskRunner& runner, const CancelFlag& cancel)
{
    // Cleared here, before the thread exists: a "Cancel" given before this
    // sign-in started must not stop it.
    cancel->store(false);
    TaskContext context { runner, TaskKind::WebsiteSignIn };
    launch(runner, TaskKind::WebsiteSignIn, [context, cancel] { website_sign_in_task(context, cancel); });
}

void spawn_password_sign_in(const TaskRunner& runner, std::string identifier, std::string password, std::string code)
{
    TaskContext context { runner, TaskKind::PasswordSignIn };
    launch(runner, TaskKind::PasswordSignIn,
        [context, identifier = std::move(identifier), password = std::move(password), code = std::move(code)] {
            password_sign_in_task(context, identifier, password, code);
        });
}

void spawn_sign_out(const TaskRunner& runner)
{
    TaskContext context { runner, TaskKind::SignOut };
    launch(runner, TaskKind::SignOut, [context] { sign_out_task(context); });
}

void spawn_refresh(const TaskRunner& runner)
{
    TaskContext context { runner, TaskKind::Refresh };
    launch(runner, TaskKind::Refresh, [context] { refresh_task(context); });
}

void spawn_find_existing_installation(const TaskRunner& runner, CatalogEntry entry, std::uint64_t generation)
{
    TaskContext context { runner, TaskKind::Refresh };
    launch(runner, TaskKind::Refresh, [context, entry = std::move(entry), generation] {
        find_existing_installation_task(context, entry, generation);
    });
}

void spawn_operation(const TaskRunner& runner, OperationRequest request, const CancelFlag& cancel)
{
    // As for the website sign-in: cleared before the thread starts.
    cancel->store(false);
    TaskContext context { runner, TaskKind::Operation };
    launch(runner, TaskKind::Operation,
        [context, request = std::move(request), cancel] { operation_task(context, request, cancel); });
}

void spawn_manifest_check(const TaskRunner& runner, std::uint64_t generation)
{
    TaskContext context { runner, std::nullopt };
    // A refusal clears the pending check, so the next period tries again.
    launch_background<events::ManifestFetched>(
        runner, [context, generation] { manifest_check_task(context, generation); }, generation);
}

void spawn_records_reload(const TaskRunner& runner, std::uint64_t loads)
{
    TaskContext context { runner, std::nullopt };
    // A refusal ends the running reload, so the next return to the window
    // tries again.
    launch_background<events::RecordsReloaded>(
        runner, [context, loads] { records_reload_task(context, loads); }, loads);
}

}  // namespace halvex
