/*
 * Flushes and closes finished files on worker threads, so that submit returns without waiting for
 * the disk unless the queue is full. submit and the workers share the queue, the idle count and
 * the first failure under one mutex; work_ready_ wakes workers and room_ready_ wakes a blocked
 * submit. Threads start on demand and stay until stop_and_join, used by both finish and the
 * destructor, lets them drain the queue and joins them.
 */
#include "archive/flush_queue.hpp"

#include "archive/entries.hpp"

#include <atomic>

namespace halvex {
namespace {

std::atomic<std::size_t> g_live_threads { 0 };

}  // namespace

FlushQueue::FlushQueue(std::size_t threads, std::size_t max_open)
    : max_threads_(threads == 0 ? 1 : threads)
    , max_open_(max_open == 0 ? 1 : max_open)
{
}

FlushQueue::~FlushQueue()
{
    stop_and_join();
}

std::size_t FlushQueue::live_threads()
{
    return g_live_threads.load();
}

Result<void> FlushQueue::submit(platform::File file)
{
    std::unique_lock lock(mutex_);
    // A failure ends the wait too, or a caller blocked on a full queue would not learn of it at
    // once.
    room_ready_.wait(lock, [&] { return queued_.size() < max_open_ || failure_; });
    if (failure_) return std::unexpected(*failure_);  // `file` closes unflushed
    queued_.push_back(std::move(file));
    // A thread more only while every one is busy: one big member needs one.
    if (idle_ == 0 && threads_.size() < max_threads_) {
        ++g_live_threads;
        threads_.emplace_back([this] {
            work();
            --g_live_threads;
        });
    } else {
        work_ready_.notify_one();
    }
    return {};
}

Result<void> FlushQueue::finish()
{
    stop_and_join();
    // Read without the lock: the workers, which alone set it, have been joined.
    if (failure_) return std::unexpected(*failure_);
    return {};
}

void FlushQueue::stop_and_join()
{
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    work_ready_.notify_all();
    for (auto& t : threads_)
        if (t.joinable()) t.join();
    threads_.clear();
}

void FlushQueue::work()
{
    std::unique_lock lock(mutex_);
    for (;;) {
        ++idle_;
        work_ready_.wait(lock, [&] { return !queued_.empty() || stopping_; });
        --idle_;
        if (queued_.empty()) return;  // stopping, and nothing left
        platform::File file = std::move(queued_.front());
        queued_.pop_front();
        room_ready_.notify_one();
        bool failed_already = failure_.has_value();
        // The disk work runs unlocked so that submit and the other workers can go on; failure_ is
        // copied beforehand because another worker may set it meanwhile.
        lock.unlock();
        // Once the extraction has failed its files are thrown away: no flush.
        IoResult<void> flushed = failed_already ? IoResult<void> {} : file.flush();
        file.close();
        lock.lock();
        if (!flushed && !failure_) {
            failure_ = archive_write_error(flushed.error());
            room_ready_.notify_all();
        }
    }
}

}  // namespace halvex
