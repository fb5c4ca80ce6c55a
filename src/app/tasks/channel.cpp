/*
 * Passes task events from worker threads to the window through one shared queue, whose mutex
 * guards both the events and the receiver's alive flag.
 */
#include "app/tasks/channel.hpp"

namespace halvex {

bool TaskEventSender::send(TaskEvent event) const
{
    std::lock_guard lock(state_->mutex);
    if (!state_->receiver_alive) return false;
    state_->queue.push_back(std::move(event));
    return true;
}

TaskEventReceiver::TaskEventReceiver()
    : state_(std::make_shared<detail::ChannelState>())
{
}

TaskEventReceiver::~TaskEventReceiver()
{
    // Declared outside the lock's scope, so the events are destroyed after the mutex is released.
    std::deque<TaskEvent> dropped;
    {
        std::lock_guard lock(state_->mutex);
        state_->receiver_alive = false;
        dropped.swap(state_->queue);
    }
}

std::vector<TaskEvent> TaskEventReceiver::drain()
{
    std::deque<TaskEvent> taken;
    {
        std::lock_guard lock(state_->mutex);
        taken.swap(state_->queue);
    }
    return { std::make_move_iterator(taken.begin()), std::make_move_iterator(taken.end()) };
}

}  // namespace halvex
