// Windows Sockets on the loopback address.

#include "platform/socket.hpp"

#include "base/try.hpp"
#include "platform/loopback_address.hpp"
#include "platform/win32/errors.hpp"

#include <mutex>
#include <winsock2.h>
#include <ws2tcpip.h>

namespace halvex::platform {
namespace {

// The inverse of the cast in new_tcp_socket and accept, which store a SOCKET as intptr_t; both are
// as wide as a pointer, so no bits are lost.
SOCKET sock_of(std::intptr_t handle)
{
    return static_cast<SOCKET>(handle);
}

SOCKET sock_of(const SocketHandle& handle)
{
    return sock_of(handle.native());
}

// Winsock keeps one error code per thread, so this has to run right after the failed call, before
// another socket call can replace the code.
IoError last_socket_error()
{
    return win32::error_from(static_cast<DWORD>(WSAGetLastError()));
}

// Winsock wants one start-up per process; it stays up until the process ends.
IoResult<void> start_winsock()
{
    // The static runs WSAStartup once, even when several threads arrive together, and keeps its
    // answer: after a failed start each later call returns the same error. The code is the return
    // value itself, since WSAGetLastError cannot be used before a successful start.
    static int rc = [] {
        WSADATA data;
        return WSAStartup(MAKEWORD(2, 2), &data);
    }();
    if (rc != 0) return std::unexpected(win32::error_from(static_cast<DWORD>(rc)));
    return {};
}

IoResult<TcpSocket> new_tcp_socket()
{
    TRY(start_winsock());
    // Overlapped, as socket() makes them: the receive time-out is only kept
    // for those (a plain one blocks forever under Wine).
    SOCKET s
        = WSASocketW(AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr, 0, WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT);
    if (s == INVALID_SOCKET) return std::unexpected(last_socket_error());
    return TcpSocket(static_cast<std::intptr_t>(s));
}

}  // namespace

// A socket has to be closed with closesocket, not CloseHandle. The result is dropped, as a deleter
// has nobody to report it to.
void CloseSocketHandle::operator()(std::intptr_t handle) const noexcept
{
    closesocket(sock_of(handle));
}

IoResult<std::uint16_t> TcpSocket::local_port() const
{
    sockaddr_in address {};
    int length = sizeof address;
    if (getsockname(sock_of(handle_), reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return std::unexpected(last_socket_error());
    if (address.sin_family != AF_INET) return std::unexpected(io_error(IoErrorKind::Other, "not an IPv4 socket"));
    // The port is stored in network byte order: 8080 is 0x1F90, which a little-endian machine
    // reads as 0x901F until ntohs swaps the bytes.
    return ntohs(address.sin_port);
}

IoResult<void> TcpSocket::set_non_blocking(bool on) const
{
    u_long mode = on ? 1 : 0;
    if (ioctlsocket(sock_of(handle_), FIONBIO, &mode) != 0) return std::unexpected(last_socket_error());
    return {};
}

IoResult<std::optional<TcpSocket>> TcpSocket::accept() const
{
    SOCKET s = ::accept(sock_of(handle_), nullptr, nullptr);
    if (s != INVALID_SOCKET) return std::optional<TcpSocket>(TcpSocket(static_cast<std::intptr_t>(s)));
    // On a non-blocking listener, nobody waiting is a normal answer: success with an empty
    // optional, not an error.
    if (WSAGetLastError() == WSAEWOULDBLOCK) return std::optional<TcpSocket>();
    return std::unexpected(last_socket_error());
}

IoResult<void> TcpSocket::set_receive_timeout(std::chrono::milliseconds timeout) const
{
    // Winsock reads this option as a DWORD of milliseconds, where 0 means to wait without limit.
    DWORD ms = static_cast<DWORD>(timeout.count());
    if (setsockopt(sock_of(handle_), SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&ms), sizeof ms) != 0)
        return std::unexpected(last_socket_error());
    return {};
}

IoResult<std::size_t> TcpSocket::receive(std::span<char> buffer) const
{
    // recv takes an int, so a larger buffer is offered as 1 GiB. An answer of 0 for a non-empty
    // buffer means the peer has closed its side; a time-out comes back as an error.
    int want = static_cast<int>(std::min<std::size_t>(buffer.size(), 1 << 30));
    int got = recv(sock_of(handle_), buffer.data(), want, 0);
    if (got == SOCKET_ERROR) return std::unexpected(last_socket_error());
    return static_cast<std::size_t>(got);
}

IoResult<void> TcpSocket::send_all(std::string_view bytes) const
{
    // send may take less than it is offered: if it takes 4 of 10 bytes, the view shrinks to the
    // last 6 and the loop goes on. After an error some bytes may already have gone out.
    while (!bytes.empty()) {
        int chunk = static_cast<int>(std::min<std::size_t>(bytes.size(), 1 << 30));
        int sent = send(sock_of(handle_), bytes.data(), chunk, 0);
        if (sent == SOCKET_ERROR) return std::unexpected(last_socket_error());
        bytes.remove_prefix(static_cast<std::size_t>(sent));
    }
    return {};
}

IoResult<TcpSocket> listen_loopback()
{
    TcpSocket socket = TRY(new_tcp_socket());
    // Port 0 lets the system pick a free port at bind; local_port then tells which one it was.
    sockaddr_in address = loopback_address(0);
    SOCKET s = sock_of(socket.handle_for_platform());
    if (bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
        return std::unexpected(last_socket_error());
    if (listen(s, SOMAXCONN) != 0) return std::unexpected(last_socket_error());
    return socket;
}

IoResult<TcpSocket> connect_loopback(std::uint16_t port)
{
    TcpSocket socket = TRY(new_tcp_socket());
    sockaddr_in address = loopback_address(port);
    if (connect(sock_of(socket.handle_for_platform()), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
        return std::unexpected(last_socket_error());
    return socket;
}

}  // namespace halvex::platform
