#pragma once
// Starting background tasks, one detached worker thread each, and the one
// way back from a task to the window: task events, each followed by a
// repaint request so the window applies it without waiting for input.

#include "app/state.hpp"
#include "app/tasks/channel.hpp"
#include "app/tasks/repaint_handle.hpp"
#include "downloads/partial.hpp"

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace halvex {

class Services;

// Starts a task body; production runs it on a new detached thread. Tests
// substitute one that records or runs the bodies in place. False when the
// body could not be started (the system refused a thread).
using TaskLauncher = std::function<bool(std::optional<TaskKind> kind, std::function<void()> body)>;
TaskLauncher detached_thread_launcher();

// Copies share the channel, the services and the repaint handle, so a worker
// holds everything it touches and may outlive the window.
struct TaskRunner {
    TaskEventSender sender;
    std::shared_ptr<Services> services;
    std::shared_ptr<RepaintHandle> repaint;
    TaskLauncher launch = detached_thread_launcher();
};

void send_task_event(const TaskRunner& runner, TaskEvent event);

// Turns download progress into Progress events, one per call.
class OperationProgressReporter final : public DownloadProgress {
public:
    explicit OperationProgressReporter(TaskRunner runner)
        : runner_(std::move(runner))
    {
    }
    void report(std::uint64_t received, bool size_declared, std::uint64_t declared_size) override;

private:
    TaskRunner runner_;
};

void spawn_startup_check(const TaskRunner& runner);
void spawn_website_sign_in(const TaskRunner& runner, const CancelFlag& cancel);
void spawn_password_sign_in(const TaskRunner& runner, std::string identifier, std::string password, std::string code);
void spawn_sign_out(const TaskRunner& runner);
void spawn_refresh(const TaskRunner& runner);
void spawn_find_existing_installation(const TaskRunner& runner, CatalogEntry entry, std::uint64_t generation);
void spawn_operation(const TaskRunner& runner, OperationRequest request, const CancelFlag& cancel);
void spawn_manifest_check(const TaskRunner& runner, std::uint64_t generation);
// `loads`: the count of record lists the window has taken in so far.
void spawn_records_reload(const TaskRunner& runner, std::uint64_t loads);

}  // namespace halvex
