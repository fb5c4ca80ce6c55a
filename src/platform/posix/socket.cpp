// BSD sockets on the loopback address.

#include "platform/socket.hpp"

#include "base/try.hpp"
#include "platform/loopback_address.hpp"
#include "platform/posix/errors.hpp"

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

namespace halvex::platform {
namespace {

// Opens IPv4 stream sockets on the loopback address and carries bytes over them. listen_loopback
// and connect_loopback both build on new_tcp_socket; a listener's accept then yields further
// sockets for receive and send_all. System failures come back as IoResult errors, while accept,
// receive and send_all simply repeat a call that a signal interrupted.
int fd_of(std::intptr_t handle)
{
    return static_cast<int>(handle);
}

int fd_of(const SocketHandle& handle)
{
    return fd_of(handle.native());
}

IoResult<TcpSocket> new_tcp_socket()
{
    // Setting SOCK_CLOEXEC in the call itself leaves no moment in which a program started by
    // another thread could inherit the descriptor.
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return std::unexpected(posix::last_error());
    return TcpSocket(fd);
}

}  // namespace

void CloseSocketHandle::operator()(std::intptr_t handle) const noexcept
{
    ::close(fd_of(handle));
}

IoResult<std::uint16_t> TcpSocket::local_port() const
{
    sockaddr_in address {};
    socklen_t length = sizeof address;
    if (::getsockname(fd_of(handle_), reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return std::unexpected(posix::last_error());
    if (address.sin_family != AF_INET) return std::unexpected(io_error(IoErrorKind::Other, "not an IPv4 socket"));
    // The port is stored high byte first: the bytes 0x1F 0x90 read as 8080 on any host.
    return ntohs(address.sin_port);
}

IoResult<void> TcpSocket::set_non_blocking(bool on) const
{
    int flags = ::fcntl(fd_of(handle_), F_GETFL);
    if (flags < 0) return std::unexpected(posix::last_error());
    // F_SETFL replaces the status flags as a set, so the current ones are read first and only
    // O_NONBLOCK changes.
    flags = on ? flags | O_NONBLOCK : flags & ~O_NONBLOCK;
    if (::fcntl(fd_of(handle_), F_SETFL, flags) != 0) return std::unexpected(posix::last_error());
    return {};
}

IoResult<std::optional<TcpSocket>> TcpSocket::accept() const
{
    for (;;) {
        int fd = ::accept4(fd_of(handle_), nullptr, nullptr, SOCK_CLOEXEC);
        if (fd >= 0) return std::optional<TcpSocket>(TcpSocket(fd));
        if (errno == EINTR) continue;
        // No connection is waiting on a non-blocking listener: an empty optional, not an error.
        if (errno == EAGAIN || errno == EWOULDBLOCK) return std::optional<TcpSocket>();
        return std::unexpected(posix::last_error());
    }
}

IoResult<void> TcpSocket::set_receive_timeout(std::chrono::milliseconds timeout) const
{
    timeval tv {};
    tv.tv_sec = static_cast<time_t>(timeout.count() / 1000);
    // 1500 ms becomes 1 s and 500000 us; a timeout of zero means waiting without limit.
    tv.tv_usec = static_cast<suseconds_t>(timeout.count() % 1000 * 1000);
    if (::setsockopt(fd_of(handle_), SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv) != 0)
        return std::unexpected(posix::last_error());
    return {};
}

IoResult<std::size_t> TcpSocket::receive(std::span<char> buffer) const
{
    for (;;) {
        ssize_t got = ::recv(fd_of(handle_), buffer.data(), buffer.size(), 0);
        // Zero means the peer has closed its sending side, or that the buffer was empty.
        if (got >= 0) return static_cast<std::size_t>(got);
        if (errno == EINTR) continue;
        // An expired receive timeout arrives here as EAGAIN and is returned as an error.
        return std::unexpected(posix::last_error());
    }
}

IoResult<void> TcpSocket::send_all(std::string_view bytes) const
{
    while (!bytes.empty()) {
        // Without MSG_NOSIGNAL, sending to a closed peer would raise SIGPIPE, which by default
        // ends the process; with it the call fails with EPIPE.
        ssize_t sent = ::send(fd_of(handle_), bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (sent < 0) {
            if (errno == EINTR) continue;
            return std::unexpected(posix::last_error());
        }
        bytes.remove_prefix(static_cast<std::size_t>(sent));
    }
    return {};
}

IoResult<TcpSocket> listen_loopback()
{
    TcpSocket socket = TRY(new_tcp_socket());
    // Port 0 lets the system pick a free port, which local_port can read back after the bind.
    sockaddr_in address = loopback_address(0);
    if (::bind(fd_of(socket.handle_for_platform()), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
        return std::unexpected(posix::last_error());
    if (::listen(fd_of(socket.handle_for_platform()), SOMAXCONN) != 0) return std::unexpected(posix::last_error());
    return socket;
}

IoResult<TcpSocket> connect_loopback(std::uint16_t port)
{
    TcpSocket socket = TRY(new_tcp_socket());
    sockaddr_in address = loopback_address(port);
    for (;;) {
        if (::connect(fd_of(socket.handle_for_platform()), reinterpret_cast<sockaddr*>(&address), sizeof address) == 0)
            return socket;
        if (errno != EINTR) return std::unexpected(posix::last_error());
    }
}

}  // namespace halvex::platform
