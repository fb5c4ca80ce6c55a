/*
 * Checks how background tasks report to the window: a TaskRunner carries the event sender, the
 * services, a repaint handle and a launcher, and the tasks send their events through it. The
 * launcher is swapped to suit each test, from one that only records or refuses to the real one
 * with detached threads. Where it matters, the collected events are then applied to a UiState, to
 * show that a refused launch leaves no mark standing. Uninstalling a prepared copy serves as the
 * real task, with a probe that decides whether its bundle counts as in use.
 */
#include "app/tasks/runner.hpp"
#include "app/tasks/task_bodies.hpp"
#include "app/tasks/task_harness.hpp"
#include "local_state/registry.hpp"
#include "platform/detached_thread.hpp"
#include "platform/path_text.hpp"
#include "services/services.hpp"
#include "support/child_process.hpp"
#include "support/platform_setup.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

namespace halvex {
namespace {

using namespace std::chrono_literals;

class CountingRepaint final : public RepaintHandle {
public:
    void request_repaint() override { ++count; }
    // Atomic because a worker asks for repaints from its own thread while the test reads the
    // count.
    std::atomic<int> count { 0 };
};

TEST(TaskRunner, EveryProgressCallIsOneEventFollowedByARepaint)
{
    auto repaint = std::make_shared<test::CollectingRepaint>();
    TaskRunner runner { repaint->receiver.sender(), nullptr, repaint };
    OperationProgressReporter progress(runner);
    progress.report(100, true, 300);
    progress.report(200, false, 0);
    progress.report(300, true, 300);
    auto sent = repaint->all<events::Progress>();
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(std::tie(sent[0].received, sent[0].size_known, sent[0].size), std::tuple(100u, true, 300u));
    EXPECT_EQ(std::tie(sent[1].received, sent[1].size_known), std::tuple(200u, false));
    // Each repaint found exactly one event waiting, so the event is sent before the repaint is
    // asked for. In the other order the window could wake, find nothing and leave the event lying.
    EXPECT_EQ(repaint->drained_per_repaint, (std::vector<std::size_t> { 1, 1, 1 }));
}

TEST(TaskRunner, ASendAfterTheWindowClosedIsDroppedAndStillAsksForARepaint)
{
    auto repaint = std::make_shared<CountingRepaint>();
    auto receiver = std::make_unique<TaskEventReceiver>();
    TaskRunner runner { receiver->sender(), nullptr, repaint };
    EXPECT_TRUE(runner.sender.send(events::SignedIn {}));
    // Destroying the receiver is what closing the window means to a sender: later sends return
    // false.
    receiver.reset();
    EXPECT_FALSE(runner.sender.send(events::SignedIn {}));
    send_task_event(runner, events::Notice { "late", LogLevel::Info });
    // The two direct sends ask for no repaint. Only send_task_event does, even though its event
    // was dropped.
    EXPECT_EQ(repaint->count, 1);
}

TEST(TaskRunner, ChannelKeepsEachSendersOrder)
{
    TaskEventReceiver receiver;
    std::vector<std::thread> senders;
    // Four threads send 500 events each. The size field is used for the sender's number and the
    // received field for its running count.
    for (int s = 0; s < 4; ++s)
        senders.emplace_back([sender = receiver.sender(), s] {
            for (std::uint64_t i = 0; i < 500; ++i)
                sender.send(events::Progress { true, static_cast<std::uint64_t>(s), i });
        });
    std::vector<std::uint64_t> next(4, 0);
    std::size_t seen = 0;
    while (seen < 2000) {
        for (auto& event : receiver.drain()) {
            auto& p = std::get<events::Progress>(event);
            // Senders may interleave in any way, but each one's own counts have to arrive as 0, 1,
            // 2 and so on.
            EXPECT_EQ(p.received, next[p.size]++);
            ++seen;
        }
    }
    for (auto& t : senders)
        t.join();
    EXPECT_TRUE(receiver.drain().empty());
}

// The flag as each spawn leaves it for its task, seen when the task starts.
TEST(TaskRunner, OnlyTheWebsiteSignInAndTheOperationClearTheCancelFlag)
{
    auto flag = std::make_shared<std::atomic<bool>>(true);
    std::vector<bool> at_launch;
    TaskEventReceiver receiver;
    // The launcher notes the flag, then sets it again, so every spawn meets a set flag and a false
    // entry can only come from the spawn itself. The functions are dropped, not run.
    TaskRunner runner { receiver.sender(), nullptr, nullptr, [&](std::optional<TaskKind>, std::function<void()>) {
                           at_launch.push_back(flag->load());
                           flag->store(true);
                           return true;
                       } };
    spawn_website_sign_in(runner, flag);
    spawn_operation(runner, {}, flag);
    spawn_password_sign_in(runner, "me", "pw", "");
    spawn_refresh(runner);
    spawn_sign_out(runner);
    spawn_manifest_check(runner, 1);
    EXPECT_EQ(at_launch, (std::vector<bool> { false, false, true, true, true, true }));
}

TEST(TaskRunner, ARefusedThreadEndsTheBusyMark)
{
    auto repaint = std::make_shared<test::CollectingRepaint>();
    TaskRunner runner { repaint->receiver.sender(), nullptr, repaint,
        [](std::optional<TaskKind>, std::function<void()>) { return false; } };
    auto state = ui_state_new(std::nullopt);
    apply_task_event(state, events::SignedInChanged { true }, event_time_now());
    state.task.busy = TaskKind::Refresh;
    spawn_refresh(runner);
    // Set to the same generation as the check below, so the error event sent for the refused
    // thread has a mark to clear.
    state.pending_check = state.generation;
    spawn_manifest_check(runner, state.generation);
    // The refresh needs a notice and the end of its busy mark. The manifest check has no busy mark
    // and reports the failure as its own result.
    EXPECT_EQ(repaint->names(), (std::vector<std::string> { "Notice", "TaskFinished", "ManifestFetched" }));
    for (auto& event : repaint->events)
        apply_task_event(state, std::move(event), event_time_now());
    EXPECT_EQ(state.task.busy, std::nullopt);
    EXPECT_FALSE(state.pending_check);
    EXPECT_EQ(state.log.back().level, LogLevel::Error);
}

// The reload of the records has no busy mark: a refused thread ends it with
// its own event, so the next return to the window tries again.
TEST(TaskRunner, ARefusedThreadEndsTheRecordsReload)
{
    auto repaint = std::make_shared<test::CollectingRepaint>();
    TaskRunner runner { repaint->receiver.sender(), nullptr, repaint,
        [](std::optional<TaskKind>, std::function<void()>) { return false; } };
    auto state = ui_state_new(std::nullopt);
    state.records_reload.running = true;
    spawn_records_reload(runner, state.records_reload.loads);
    // No notice is sent, so a refused reload stays quiet.
    EXPECT_EQ(repaint->names(), (std::vector<std::string> { "RecordsReloaded" }));
    for (auto& event : repaint->events)
        apply_task_event(state, std::move(event), event_time_now());
    EXPECT_FALSE(state.records_reload.running);
    EXPECT_FALSE(state.is_busy());
}

// A local copy to uninstall, whose one bundle the probe reports held until
// the test lets go.
struct HeldCopy {
    test::TempDir dir;
    std::shared_ptr<Services> services = services_new({}, dir.path(), nullptr, nullptr);
    InstalledRecord record { "synth", "Synth", "1.0.0" };
    // Shared ownership lets the probe keep both values alive inside a worker, however long it
    // runs.
    std::shared_ptr<std::atomic<bool>> held = std::make_shared<std::atomic<bool>>(true);
    std::shared_ptr<std::atomic<int>> probes = std::make_shared<std::atomic<int>>(0);

    HeldCopy()
    {
        std::filesystem::create_directories(dir.path() / "clap");
        test::write_file(dir.path() / "clap" / "Synth.clap", "plug-in");
        record.placed = { { dir.path() / "clap" / "Synth.clap", std::nullopt } };
        // The record is written to disk as well, so that the uninstall has an entry to remove and
        // the test can see it go.
        EXPECT_TRUE(write_installed_records(dir.path(), { record }));
    }
    OperationRequest uninstall() const
    {
        OperationRequest request { {}, {}, record, false, OperationKind::Uninstall };
        request.entry.key = "synth";
        request.entry.display_name = "Synth";
        return request;
    }
    InUseProbe probe() const
    {
        // The pointers are captured by value, so the probe does not refer to the HeldCopy itself.
        return [held = held, probes = probes](const std::filesystem::path&) -> std::optional<std::string> {
            ++*probes;
            if (held->load()) return "held by a host";
            return std::nullopt;
        };
    }
};

TEST(TaskRunner, AWorkerOutlivesTheWindowAndEndsNormally)
{
    HeldCopy copy;
    auto repaint = std::make_shared<CountingRepaint>();
    auto receiver = std::make_unique<TaskEventReceiver>();
    {
        // The block ends the runner right after the launch; the worker lives on with the copy of
        // it in its context.
        TaskRunner runner { receiver->sender(), copy.services, repaint, detached_thread_launcher() };
        auto cancel = std::make_shared<std::atomic<bool>>(false);
        runner.launch(TaskKind::Operation,
            [context = TaskContext { runner, TaskKind::Operation }, request = copy.uninstall(), cancel,
                probe = copy.probe()] { operation_task_with(context, request, cancel, probe); });
    }
    // The worker cannot have ended yet, because its bundle is still reported as held.
    EXPECT_EQ(live_detached_threads(), 1u);
    // Polls for at most 3000 * 10 ms, about 30 s, and goes on as soon as the worker is known to be
    // waiting.
    for (int i = 0; i < 3000 && repaint->count < 2; ++i)
        std::this_thread::sleep_for(10ms);
    ASSERT_GE(repaint->count, 2);  // the waiting notice and the first wait event
    // The receiver has to go before the hold is lifted, so that the events of the remaining work
    // meet a closed window.
    receiver.reset();  // the window closes
    copy.held->store(false);
    for (int i = 0; i < 3000 && live_detached_threads() > 0; ++i)
        std::this_thread::sleep_for(10ms);
    ASSERT_EQ(live_detached_threads(), 0u);
    // It went on to the end: the copy is gone, its record too, and every
    // dropped send still asked for a repaint.
    EXPECT_FALSE(test::present(copy.dir.path() / "clap" / "Synth.clap"));
    EXPECT_TRUE(read_installed_records(copy.dir.path())->empty());
    // The waiting notice from before plus the five events named here make six.
    EXPECT_GE(repaint->count, 6);  // wait, free, records, success, finished
}

// A bundle the probe cannot test for another reason than a hold (here a
// read-only file system) is no host to wait for: the refusal is the
// operation's error, shown at once, and nothing changes. "Cancel" is pressed
// already, so a wait that should not begin would end at its first look at
// the flag, with a notice of its own.
TEST(OperationTask, AProbeRefusedOtherwiseIsTheOperationsErrorAtOnce)
{
    HeldCopy copy;
    auto bundle = copy.record.placed.at(0).installed;
    auto before = test::read_file(copy.dir.path() / "installed.json");
    std::vector<std::filesystem::path> asked;
    InUseProbe refused = [&asked](const std::filesystem::path& p) -> IoResult<std::optional<std::string>> {
        asked.push_back(p);
        return std::unexpected(IoError { IoErrorKind::Other, 30, "Read-only file system (os error 30)" });
    };
    auto repaint = std::make_shared<test::CollectingRepaint>();
    TaskRunner runner { repaint->receiver.sender(), copy.services, repaint, test::in_place_launcher() };
    // Set from the start, as the comment above explains; the error notice expected below shows
    // that the flag was not what ended the operation.
    auto cancel = std::make_shared<std::atomic<bool>>(true);
    operation_task_with({ runner, TaskKind::Operation }, copy.uninstall(), cancel, refused);

    // Asked exactly once: the refusal is neither tried again nor polled like a hold.
    EXPECT_EQ(asked, std::vector<std::filesystem::path> { bundle });
    EXPECT_EQ(repaint->names(),
        (std::vector<std::string> { "WaitingForRelease", "Notice", "InstalledRecordsLoaded", "TaskFinished" }));
    auto waits = repaint->all<events::WaitingForRelease>();
    ASSERT_EQ(waits.size(), 1u);
    // The event carries no host, so it clears a wait instead of announcing one.
    EXPECT_FALSE(waits[0].wait);
    auto notices = repaint->all<events::Notice>();
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].level, LogLevel::Error);
    EXPECT_EQ(notices[0].text,
        "Could not change " + platform::path_display(bundle) + ": Read-only file system (os error 30)");
    // Comparing the text of the file shows that the record was neither removed nor rewritten
    // differently.
    EXPECT_EQ(test::read_file(copy.dir.path() / "installed.json"), before);
    EXPECT_EQ(test::read_file(bundle), "plug-in");
}

TEST(TaskRunner, TheProcessEndsAtOnceWhileAWorkerLives)
{
    test::TempDir dir;
    // A separate program is needed, because what is tested is the end of a whole process. It gets
    // the temporary folder as its argument.
    test::ChildProcess child(test::helper_program("task_outliver"), { *platform::path_to_utf8(dir.path()) });
    ASSERT_TRUE(child.started());
    EXPECT_EQ(child.read_line(), "closed 1");
    // The output ends here, so the child left before it could print another line.
    EXPECT_EQ(child.read_line(), std::nullopt);  // "returned" would follow otherwise
    EXPECT_EQ(child.wait(), 0);
}

}  // namespace
}  // namespace halvex
