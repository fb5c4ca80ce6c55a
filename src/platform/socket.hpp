#pragma once
// TCP sockets on the loopback address, for the sign-in's callback listener.

#include "base/io_error.hpp"
#include "platform/owned_handle.hpp"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace halvex::platform {

// Owns one socket; closed when the value goes.
class TcpSocket {
public:
    TcpSocket() = default;
    explicit TcpSocket(std::intptr_t handle)
        : handle_(handle)
    {
    }

    bool is_open() const { return handle_.is_open(); }
    void close() { handle_.close(); }

    // The port of the local address (0 when the system names none).
    IoResult<std::uint16_t> local_port() const;
    IoResult<void> set_non_blocking(bool on) const;
    // A listener's next connection; none when nothing is waiting.
    IoResult<std::optional<TcpSocket>> accept() const;
    IoResult<void> set_receive_timeout(std::chrono::milliseconds timeout) const;
    // Bytes received; 0 when the peer has closed. A time-out is an error.
    IoResult<std::size_t> receive(std::span<char> buffer) const;
    IoResult<void> send_all(std::string_view bytes) const;

    // For the platform layer only.
    std::intptr_t handle_for_platform() const { return handle_.native(); }

private:
    SocketHandle handle_;
};

// A listener on 127.0.0.1 with a port the system picks.
IoResult<TcpSocket> listen_loopback();
// A connection to 127.0.0.1 on that port (the listener tests play the browser).
IoResult<TcpSocket> connect_loopback(std::uint16_t port);

}  // namespace halvex::platform
