#include "archive/flush_queue.hpp"

#include "archive/entries.hpp"

#include <algorithm>
#include <atomic>
#include <system_error>

namespace halvex {
namespace {

std::atomic<std::size_t> g_live_threads { 0 };

}  // namespace

FlushQueue::FlushQueue(std::size_t threads, std::size_t group)
    : max_threads_(threads)
    , group_size_(group == 0 ? 1 : group)
{
    gathering_.reserve(group_size_);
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
    gathering_.push_back(std::move(file));
    if (gathering_.size() >= group_size_) return hand_over();
    std::lock_guard lock(mutex_);
    if (!failure_) return {};
    gathering_.clear();  // closed unflushed: the extraction has failed
    return std::unexpected(*failure_);
}

Result<void> FlushQueue::finish()
{
    Result<void> handed = gathering_.empty() ? Result<void> {} : hand_over();
    stop_and_join();
    if (failure_) return std::unexpected(*failure_);
    return handed;
}

Result<void> FlushQueue::hand_over()
{
    std::unique_lock lock(mutex_);
    // One group flushes while the next is written, never more.
    group_done_.wait(lock, [&] { return (next_ == flushing_.size() && busy_ == 0) || failure_; });
    if (failure_) {
        gathering_.clear();
        return std::unexpected(*failure_);
    }
    std::swap(flushing_, gathering_);
    gathering_.clear();  // the files of the group before, all moved out
    next_ = 0;
    // One thread per file up to the limit: one big member needs one.
    while (threads_.size() < std::min(max_threads_, flushing_.size())) {
        ++g_live_threads;
        try {
            threads_.emplace_back([this] {
                work(false);
                --g_live_threads;
            });
        } catch (const std::system_error&) {
            --g_live_threads;  // the system has no thread to spare: fewer do
            break;
        }
    }
    work_ready_.notify_all();
    if (threads_.empty()) {
        lock.unlock();
        work(true);  // not one thread: this one flushes the group itself
    }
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

void FlushQueue::work(bool until_taken)
{
    std::unique_lock lock(mutex_);
    for (;;) {
        work_ready_.wait(lock, [&] { return next_ < flushing_.size() || stopping_ || until_taken; });
        if (next_ == flushing_.size()) return;  // stopping (or the group taken), and nothing left
        platform::File file = std::move(flushing_[next_++]);
        ++busy_;
        bool failed_already = failure_.has_value();
        lock.unlock();
        // Once the extraction has failed its files are thrown away: no flush.
        IoResult<void> flushed = failed_already ? IoResult<void> {} : file.flush();
        file.close();
        lock.lock();
        --busy_;
        if (!flushed && !failure_) failure_ = archive_write_error(flushed.error());
        if ((next_ == flushing_.size() && busy_ == 0) || failure_) group_done_.notify_all();
    }
}

}  // namespace halvex
