// The parts of Process that are the same on every platform: ownership of the
// handles. Starting, waiting and closing live in win32/ and posix/.

#include "platform/process.hpp"

#include <utility>

namespace halvex::platform {

Process::Process(Process&& other) noexcept
    : process_(std::exchange(other.process_, -1))
    , thread_(std::exchange(other.thread_, -1))
    , ended_(std::exchange(other.ended_, false))
    , status_(std::exchange(other.status_, 0))
{
}

Process& Process::operator=(Process&& other) noexcept
{
    if (this != &other) {
        close();
        process_ = std::exchange(other.process_, -1);
        thread_ = std::exchange(other.thread_, -1);
        ended_ = std::exchange(other.ended_, false);
        status_ = std::exchange(other.status_, 0);
    }
    return *this;
}

Process::~Process()
{
    close();
}

}  // namespace halvex::platform
