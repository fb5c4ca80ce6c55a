// The parts of TcpSocket that are the same on every platform: ownership of
// the handle. The socket calls themselves live in win32/ and posix/.

#include "platform/socket.hpp"

namespace halvex::platform {

TcpSocket::~TcpSocket()
{
    close();
}

TcpSocket& TcpSocket::operator=(TcpSocket&& other) noexcept
{
    if (this != &other) {
        close();
        handle_ = other.handle_;
        other.handle_ = -1;
    }
    return *this;
}

}  // namespace halvex::platform
