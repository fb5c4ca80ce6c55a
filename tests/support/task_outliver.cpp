// Starts an operation task that waits for a bundle held open for good, drops
// the task-event receiver as a closing window does, and ends the way main
// does after the window: with a worker still live, at once. Prints "closed"
// just before; anything after it means the exit returned.
//
//   task_outliver DATA_FOLDER   the operation task
//   task_outliver --ended       a detached thread whose body has returned
//                               while its thread-local clean-up still runs
//   task_outliver --none        no detached thread at all

#include "app/tasks/runner.hpp"
#include "app/tasks/task_bodies.hpp"
#include "local_state/registry.hpp"
#include "platform/detached_thread.hpp"
#include "platform/path_text.hpp"
#include "services/services.hpp"

#include <cstdio>
#include <memory>
#include <string_view>
#include <thread>

namespace {

class CountingRepaint final : public halvex::RepaintHandle {
public:
    void request_repaint() override { ++count; }
    std::atomic<int> count { 0 };
};

// Stands for the per-thread state a library frees as its thread ends.
struct SlowThreadCleanup {
    ~SlowThreadCleanup() { std::this_thread::sleep_for(std::chrono::milliseconds(300)); }
};

// Once the body no longer counts, the process ends as main ends it.
int end_after_body(bool start_thread)
{
    using namespace halvex;
    if (start_thread && !start_detached_thread([] {
            thread_local SlowThreadCleanup cleanup;
            (void)cleanup;
        }))
        return 4;
    while (live_detached_threads() > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::printf("closed %zu\n", live_detached_threads());
    std::fflush(stdout);
    end_process_if_threads_started(0);
    std::printf("returned\n");
    return 3;
}

}  // namespace

int main(int argc, char** argv)
{
    using namespace halvex;
    if (argc != 2) return 2;
    if (argv[1] == std::string_view("--ended")) return end_after_body(true);
    if (argv[1] == std::string_view("--none")) return end_after_body(false);
    auto data = platform::path_from_utf8(argv[1]);
    auto services = services_new({}, data, nullptr, nullptr);
    InstalledRecord record { "synth", "Synth", "1.0.0" };
    record.placed = { { data / "Synth.clap", std::nullopt } };
    auto cancel = std::make_shared<std::atomic<bool>>(false);
    auto repaint = std::make_shared<CountingRepaint>();
    auto waiting = std::make_shared<std::atomic<bool>>(false);
    {
        auto receiver = std::make_unique<TaskEventReceiver>();
        TaskRunner runner { receiver->sender(), services, repaint, detached_thread_launcher() };
        OperationRequest request { {}, {}, record, false, OperationKind::Uninstall };
        request.entry.display_name = "Synth";
        // Like every worker, the body owns all it touches.
        runner.launch(
            TaskKind::Operation, [context = TaskContext { runner, TaskKind::Operation }, request, cancel, waiting] {
                operation_task_with(context, request, cancel, [waiting](const std::filesystem::path&) {
                    waiting->store(true);
                    return std::optional<std::string>("held by a host");
                });
            });
        while (!waiting->load() || repaint->count.load() < 2)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }  // the window closes: receiver and runner gone
    std::printf("closed %zu\n", live_detached_threads());
    end_process_if_threads_started(0);
    std::printf("returned\n");
    return 3;
}
