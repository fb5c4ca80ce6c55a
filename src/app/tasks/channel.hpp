#pragma once
// The task-event channel: unbounded, many senders, one receiver. Events of
// one sender arrive in the order sent; once the receiver is gone a send
// fails and the event is dropped.

#include "app/state.hpp"

#include <deque>
#include <memory>
#include <mutex>
#include <vector>

namespace halvex {

namespace detail {
struct ChannelState {
    std::mutex mutex;
    std::deque<TaskEvent> queue;
    bool receiver_alive = true;
};
}  // namespace detail

class TaskEventSender {
public:
    explicit TaskEventSender(std::shared_ptr<detail::ChannelState> state)
        : state_(std::move(state))
    {
    }
    // False when the receiver is gone; the event is then dropped.
    bool send(TaskEvent event) const;

private:
    std::shared_ptr<detail::ChannelState> state_;
};

class TaskEventReceiver {
public:
    TaskEventReceiver();
    ~TaskEventReceiver();
    TaskEventReceiver(const TaskEventReceiver&) = delete;
    TaskEventReceiver& operator=(const TaskEventReceiver&) = delete;

    TaskEventSender sender() const { return TaskEventSender(state_); }
    // Everything waiting now, in arrival order; never blocks on a sender.
    std::vector<TaskEvent> drain();

private:
    std::shared_ptr<detail::ChannelState> state_;
};

}  // namespace halvex
