#pragma once
// Plays the browser against the callback listener: raw requests over a
// loopback connection, the whole answer read back.

#include "platform/socket.hpp"
#include "sign_in/cancel_token.hpp"

#include <chrono>
#include <string>
#include <string_view>

namespace halvex::test {

// Everything the listener answers (empty when it closed without a word).
inline std::string read_all(const platform::TcpSocket& connection)
{
    std::string out;
    char buffer[4096];
    (void)connection.set_receive_timeout(std::chrono::milliseconds(10000));
    for (;;) {
        auto got = connection.receive(buffer);
        if (!got || *got == 0) return out;
        out.append(buffer, *got);
    }
}

inline std::string send_request(std::uint16_t port, std::string_view bytes)
{
    auto connection = platform::connect_loopback(port);
    if (!connection) return "connect failed: " + connection.error().message;
    (void)connection->send_all(bytes);
    return read_all(*connection);
}

inline std::string callback_get(std::uint16_t port, std::string_view target)
{
    return send_request(port,
        "GET " + std::string(target) + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port)
            + "\r\nConnection: close\r\n\r\n");
}

// Answers at once; cancels from the n-th wait on (never when n is 0).
class CountingToken final : public CancelToken {
public:
    explicit CountingToken(int cancel_from = 0)
        : cancel_from_(cancel_from)
    {
    }
    int waits = 0;
    std::vector<std::chrono::nanoseconds> durations;
    bool wait_unless_cancelled(std::chrono::nanoseconds duration) override
    {
        ++waits;
        durations.push_back(duration);
        return cancel_from_ == 0 || waits < cancel_from_;
    }

private:
    int cancel_from_;
};

}  // namespace halvex::test
