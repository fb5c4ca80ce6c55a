#pragma once
// Finished members are flushed to the disk in groups, on threads of their
// own, while the extraction goes on writing the next group: a flush issued as
// soon as each small file is written forces a journal commit of its own,
// while the flushes of a group of files written together share their commits
// and the disk's cache flushes. A small file's write-back is not started as
// it is handed in: the flushes of its group write it back in parallel, and
// starting it on the writer cost more than it saved (a large member starts
// its own while it is written). At most two groups of files are open at
// once, so memory and handles stay bounded whatever the archive holds.

#include "base/error.hpp"
#include "platform/fs.hpp"

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace halvex {

class FlushQueue {
public:
    // Measured on 5,000 small files: more threads let more flushes share one
    // cache flush of the disk; larger groups, fewer commits.
    static constexpr std::size_t default_threads = 32;
    static constexpr std::size_t default_group = 256;

    // With no threads (as when the system has none to spare) the writer
    // flushes each group itself as it hands it over.
    explicit FlushQueue(std::size_t threads = default_threads, std::size_t group = default_group);
    // Waits for every thread; a file of a group handed over is flushed
    // first, one still being gathered is closed unflushed.
    ~FlushQueue();
    FlushQueue(const FlushQueue&) = delete;
    FlushQueue& operator=(const FlushQueue&) = delete;

    // Takes a member whose data is written. Once `group` files are gathered
    // it waits for the flushes of the group before, then hands them over.
    // Fails, closing the files not handed over, once any flush has failed.
    Result<void> submit(platform::File file);
    // Hands over the last group and waits until every file taken is flushed
    // and closed and the threads have ended: the first flush failure
    // ("Archive could not be written: {}").
    Result<void> finish();

    // Flush threads running in the process now, for the tests.
    static std::size_t live_threads();

private:
    Result<void> hand_over();
    // Flushes files as they come until stopped, or only until every file of
    // the group is taken.
    void work(bool until_taken);
    void stop_and_join();

    std::size_t max_threads_, group_size_;
    std::vector<platform::File> gathering_;  // the writer's own, not yet shared
    std::mutex mutex_;
    std::condition_variable work_ready_, group_done_;
    std::vector<platform::File> flushing_;  // the group the threads take from
    std::size_t next_ = 0;  // first file of `flushing_` not yet taken
    std::size_t busy_ = 0;  // files taken and not yet closed
    std::vector<std::thread> threads_;
    bool stopping_ = false;
    std::optional<AppError> failure_;
};

}  // namespace halvex
