// The parts of File that are the same on every platform: ownership of the
// handle. Opening, reading, writing and closing live in win32/ and posix/.

#include "platform/fs.hpp"

namespace halvex::platform {

File::File(File&& other) noexcept
    : handle_(other.handle_)
{
    other.handle_ = -1;
}

File& File::operator=(File&& other) noexcept
{
    if (this != &other) {
        close();
        handle_ = other.handle_;
        other.handle_ = -1;
    }
    return *this;
}

File::~File()
{
    close();
}

}  // namespace halvex::platform
