#pragma once
// Running task bodies through the real runner in tests: a repaint handle
// that takes in everything sent before each repaint request (so a test sees
// that every send was followed by one), launchers that run the body in
// place or on a thread the test joins, and the events' names.

#include "app/tasks/runner.hpp"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace halvex::test {

inline std::string event_name(const TaskEvent& event)
{
    static const char* const names[] = { "SignedInChanged", "Notice", "DeviceCodeShown", "SignedIn", "SignInFailed",
        "CatalogLoaded", "ManifestFetched", "InstalledRecordsLoaded", "ExistingInstallationFound", "HostsDetected",
        "WaitingForRelease", "Progress", "TaskFinished", "RecordsReloaded", "InstallerRunning" };
    return names[event.index()];
}

// Drains the channel at every repaint request, on the sending thread.
class CollectingRepaint final : public RepaintHandle {
public:
    void request_repaint() override
    {
        std::lock_guard lock(mutex_);
        auto got = receiver.drain();
        drained_per_repaint.push_back(got.size());
        for (auto& e : got)
            events.push_back(std::move(e));
        changed_.notify_all();
    }

    // Waits until an event satisfies `pred` (or gives up after `limit`).
    bool wait_for(
        const std::function<bool(const TaskEvent&)>& pred, std::chrono::seconds limit = std::chrono::seconds(60))
    {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, limit, [&] {
            for (const auto& e : events)
                if (pred(e)) return true;
            return false;
        });
    }

    std::vector<std::string> names()
    {
        std::lock_guard lock(mutex_);
        std::vector<std::string> out;
        for (const auto& e : events)
            out.push_back(event_name(e));
        return out;
    }

    // Events of one variant, in order.
    template <typename T> std::vector<T> all()
    {
        std::lock_guard lock(mutex_);
        std::vector<T> out;
        for (const auto& e : events)
            if (const auto* x = std::get_if<T>(&e)) out.push_back(*x);
        return out;
    }

    TaskEventReceiver receiver;
    std::vector<TaskEvent> events;
    std::vector<std::size_t> drained_per_repaint;

private:
    std::mutex mutex_;
    std::condition_variable changed_;
};

// Bodies run on threads the test joins (by `join`, or at destruction).
class JoiningLauncher {
public:
    ~JoiningLauncher() { join(); }
    TaskLauncher launcher()
    {
        return [this](std::optional<TaskKind>, std::function<void()> body) {
            std::lock_guard lock(mutex_);
            threads_.emplace_back(std::move(body));
            return true;
        };
    }
    void join()
    {
        std::vector<std::thread> threads;
        {
            std::lock_guard lock(mutex_);
            threads.swap(threads_);
        }
        for (auto& t : threads)
            t.join();
    }

private:
    std::mutex mutex_;
    std::vector<std::thread> threads_;
};

inline TaskLauncher in_place_launcher()
{
    return [](std::optional<TaskKind>, std::function<void()> body) {
        body();
        return true;
    };
}

}  // namespace halvex::test
