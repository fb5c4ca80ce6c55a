/*
 * Drains an open directory stream into a list of names, and closes it both at the end and on a
 * read failure.
 */
#include "platform/posix/directory_stream.hpp"

#include "platform/posix/errors.hpp"

#include <cerrno>
#include <cstring>

namespace halvex::platform::posix {

IoResult<std::vector<std::filesystem::path>> read_directory_names(DIR* dir)
{
    std::vector<std::filesystem::path> names;
    for (;;) {
        // readdir tells the end from a failure only by errno.
        errno = 0;
        struct dirent* e = ::readdir(dir);
        if (!e) {
            // Saved before closedir, which may change errno and so hide the failure or invent one.
            int saved = errno;
            ::closedir(dir);
            if (saved != 0) return std::unexpected(error_from(saved));
            return names;
        }
        if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
        names.emplace_back(e->d_name);
    }
}

}  // namespace halvex::platform::posix
