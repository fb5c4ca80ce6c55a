/*
 * Takes an exclusive lock on mutations.lock in the data folder and keeps it for as long as the
 * returned object holds the open file. Destruction and move assignment both let go through
 * release(), which unlocks before closing.
 */
#include "files/mutation_lock.hpp"

#include "files/dirs.hpp"
#include "platform/path_text.hpp"

namespace halvex {

Result<MutationLock> acquire_mutation_lock(const std::filesystem::path& data_folder)
{
    // The lock file can only be created inside a folder that exists.
    TRY(app_result(create_dir_naming_failure(data_folder)));
    const std::filesystem::path lock_file = data_folder / "mutations.lock";
    platform::File file
        = TRY(AppError::with_context(ErrorKind::Local, "Could not open " + platform::path_display(lock_file),
            platform::File::open(lock_file, platform::File::Mode::ReadWriteKeep)));
    if (!file.lock_exclusive_nowait())
        return std::unexpected(AppError::local(
            mutation_busy_code, "Another Halvex Manager operation is running. Try again when it finishes."));
    return MutationLock(std::move(file));
}

MutationLock& MutationLock::operator=(MutationLock&& other) noexcept
{
    // Without this check a self-move would close the very file it should keep.
    if (this != &other) {
        release();
        file_ = std::move(other.file_);
    }
    return *this;
}

MutationLock::~MutationLock()
{
    release();
}

void MutationLock::release()
{
    if (!file_.is_open()) return;
    (void)file_.unlock();  // failures are of no use to anyone here
    file_.close();
}

}  // namespace halvex
