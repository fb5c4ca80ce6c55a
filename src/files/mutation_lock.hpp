#pragma once
// The lock that lets one install, uninstall or start-up recovery run at a
// time, across threads and across running copies of the program.

#include "base/error.hpp"
#include "platform/fs.hpp"

#include <filesystem>

namespace halvex {

inline constexpr const char* mutation_busy_code = "mutation_busy";

class MutationLock {
public:
    MutationLock(MutationLock&&) noexcept = default;
    MutationLock& operator=(MutationLock&&) noexcept;
    MutationLock(const MutationLock&) = delete;
    MutationLock& operator=(const MutationLock&) = delete;
    ~MutationLock();

private:
    friend Result<MutationLock> acquire_mutation_lock(const std::filesystem::path& data_folder);
    explicit MutationLock(platform::File file)
        : file_(std::move(file))
    {
    }
    void release();

    platform::File file_;
};

// Never waits: fails at once with "mutation_busy" while another holder has it.
Result<MutationLock> acquire_mutation_lock(const std::filesystem::path& data_folder);

// The drop of the lock, for callers that want to say so.
inline void release_mutation_lock(MutationLock lock)
{
    (void)lock;
}

}  // namespace halvex
