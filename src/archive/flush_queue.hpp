#pragma once
// Finished members are flushed to the disk and closed on a few threads of
// their own while the extraction goes on writing the next ones: one flush at
// a time per file would make an archive of many small files wait on the disk
// for every one of them. At most `max_open` files wait at once, so memory and
// handles stay bounded whatever the archive holds.

#include "error.hpp"
#include "platform/fs.hpp"

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace halvex {

class FlushQueue {
public:
    static constexpr std::size_t kThreads = 8;
    static constexpr std::size_t kMaxOpen = 64;

    explicit FlushQueue(std::size_t threads = kThreads, std::size_t max_open = kMaxOpen);
    // Waits for every thread; a file still queued is flushed first.
    ~FlushQueue();
    FlushQueue(const FlushQueue&) = delete;
    FlushQueue& operator=(const FlushQueue&) = delete;

    // Takes a member whose data is written; waits while `max_open` files
    // wait already. Fails, closing the file, once any flush has failed.
    Result<void> submit(platform::File file);
    // Waits until every file taken is flushed and closed and the threads have
    // ended: the first flush failure ("Archive could not be written: {}").
    Result<void> finish();

    // Flush threads running in the process now, for the tests.
    static std::size_t live_threads();

private:
    void work();
    void stop_and_join();

    std::size_t max_threads_, max_open_;
    std::mutex mutex_;
    std::condition_variable work_ready_, room_ready_;
    std::deque<platform::File> queued_;
    std::vector<std::thread> threads_;
    std::size_t idle_ = 0;
    bool stopping_ = false;
    std::optional<AppError> failure_;
};

}  // namespace halvex
