// The HTTP client against a raw server of the test's own on loopback, for the
// answers no well-behaved web server would send: odd status lines, header
// lines that look like status lines, trailers without end.

#include "http/client.hpp"
#include "platform/socket.hpp"
#include "website/website_requests.hpp"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <future>
#include <gtest/gtest.h>
#include <thread>

namespace halvex {
namespace {

using namespace std::chrono_literals;

constexpr std::size_t mib = 1 << 20;
// Past the client's 1 MiB pause point.
constexpr std::size_t long_body = 3 * mib;

// Serves one connection: reads the request head, then hands the socket to
// the script. Counts what it sent, and stops by itself.
class RawServer {
public:
    using Script = std::function<void(RawServer&)>;

    explicit RawServer(Script script)
    {
        auto listener = platform::listen_loopback();
        if (!listener) throw std::runtime_error("no loopback listener");
        listener_ = std::move(*listener);
        port_ = listener_.local_port().value_or(0);
        thread_ = std::thread([this, script = std::move(script)] { serve(script); });
    }
    ~RawServer() { thread_.join(); }

    std::string url(std::string_view path = "/x") const
    {
        return "http://127.0.0.1:" + std::to_string(port_) + std::string(path);
    }
    std::size_t sent() const { return sent_; }

    // False once the client has gone or the server's own cap is reached.
    bool send(std::string_view bytes)
    {
        if (sent_ + bytes.size() > send_cap) return false;
        if (!connection_.send_all(bytes)) return false;
        sent_ += bytes.size();
        return true;
    }
    // Holds the connection open until the client closes it (or 30 s pass).
    void wait_for_close()
    {
        char buffer[4096];
        while (auto got = connection_.receive(buffer))
            if (*got == 0) return;
    }

private:
    static constexpr std::size_t send_cap = 256 * mib;

    void serve(const Script& script)
    {
        (void)listener_.set_non_blocking(true);
        auto give_up = std::chrono::steady_clock::now() + 30s;
        while (std::chrono::steady_clock::now() < give_up) {
            auto accepted = listener_.accept();
            if (!accepted) return;
            if (*accepted) {
                connection_ = std::move(**accepted);
                break;
            }
            std::this_thread::sleep_for(5ms);
        }
        if (!connection_.is_open()) return;
        (void)connection_.set_non_blocking(false);
        (void)connection_.set_receive_timeout(30s);
        std::string head;
        char buffer[4096];
        while (head.find("\r\n\r\n") == std::string::npos && head.size() < 65536) {
            auto got = connection_.receive(buffer);
            if (!got || *got == 0) return;
            head.append(buffer, *got);
        }
        script(*this);
    }

    platform::TcpSocket listener_;
    platform::TcpSocket connection_;
    std::uint16_t port_ = 0;
    std::atomic<std::size_t> sent_ = 0;
    std::thread thread_;
};

// Sends the head, then `size` bytes of body (whatever the head declared).
RawServer::Script head_then_body(std::string head, std::size_t size, bool then_hold = false)
{
    return [head = std::move(head), size, then_hold](RawServer& server) {
        if (!server.send(head)) return;
        const std::string chunk(64 * 1024, 'b');
        for (std::size_t left = size; left > 0;) {
            std::size_t n = std::min(left, chunk.size());
            if (!server.send(std::string_view(chunk).substr(0, n))) return;
            left -= n;
        }
        if (then_hold) server.wait_for_close();
    };
}

std::string content_length(std::size_t size)
{
    return "Content-Length: " + std::to_string(size) + "\r\n";
}

// A call that never returns would hang the whole run; end it with a clear word.
template <typename F> auto returns_within(std::chrono::seconds bound, F call)
{
    auto task = std::packaged_task<decltype(call())()>(std::move(call));
    auto result = task.get_future();
    std::thread(std::move(task)).detach();
    if (result.wait_for(bound) != std::future_status::ready) {
        std::fprintf(stderr, "the request did not end within %lld s\n", static_cast<long long>(bound.count()));
        std::abort();
    }
    return result.get();
}

struct Fetched {
    Result<std::uint16_t> status;
    Result<std::string> body;
};

Fetched fetch(const std::string& url, TimeLimit limit)
{
    return returns_within(60s, [&]() -> Fetched {
        auto response = http_get(url, std::nullopt, limit);
        if (!response) return { std::unexpected(response.error()), std::unexpected(response.error()) };
        return { response->status, read_body_capped(response->body, 64 * mib) };
    });
}

TEST(HttpClient, OddStatusLinesEndWithTheLibrarysStatusAndTheWholeBody)
{
    struct Case {
        const char* name;
        std::string head;
        std::uint16_t status;
    };
    const Case cases[] = {
        { "two spaces", "HTTP/1.1  200 OK\r\n" + content_length(long_body) + "\r\n", 200 },
        { "header line like an interim status",
            "HTTP/1.1 200 OK\r\nHTTP/1.1 100: Continue\r\n" + content_length(long_body) + "\r\n", 200 },
        { "interim head first",
            "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 201 Created\r\n" + content_length(long_body) + "X-After: 1\r\n\r\n",
            201 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RawServer server(head_then_body(c.head, long_body));
        auto got = fetch(server.url(), 20s);
        ASSERT_TRUE(got.status) << got.status.error().message;
        EXPECT_EQ(*got.status, c.status);
        ASSERT_TRUE(got.body) << got.body.error().message;
        EXPECT_EQ(got.body->size(), long_body);
    }
}

TEST(HttpClient, AStalledLongBodyAfterAnOddHeadEndsByTheTimeLimit)
{
    for (const char* status_line : { "HTTP/1.1  200 OK\r\n", "HTTP/1.1 200 OK\r\nHTTP/1.1 100: x\r\n" }) {
        SCOPED_TRACE(status_line);
        RawServer server(
            head_then_body(std::string(status_line) + content_length(8 * long_body) + "\r\n", long_body, true));
        auto got = fetch(server.url(), 1s);
        ASSERT_TRUE(got.status) << got.status.error().message;
        ASSERT_FALSE(got.body);
        EXPECT_EQ(got.body.error().kind, ErrorKind::Connection);
        EXPECT_TRUE(got.body.error().message.starts_with("Could not read the response: ")) << got.body.error().message;
    }
}

TEST(HttpClient, AHeaderLineLikeAStatusLineLeavesARedirectARedirect)
{
    struct Case {
        const char* line;
        ErrorKind kind;
        std::string message;
    };
    const Case cases[] = {
        { "HTTP/1.1 200: x", ErrorKind::Redirect, "Server requested a redirect to /elsewhere. Refusing to follow it." },
        // Without a colon it is no header line at all: a malformed answer.
        { "HTTP/1.1 200 OK", ErrorKind::Connection, "Could not reach the website: Header without colon" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        RawServer server(head_then_body("HTTP/1.1 302 Found\r\nLocation: /elsewhere\r\n" + std::string(c.line) + "\r\n"
                + content_length(long_body) + "\r\n",
            long_body));
        auto got = fetch(server.url(), 20s);
        ASSERT_FALSE(got.status);
        EXPECT_EQ(got.status.error().kind, c.kind);
        EXPECT_EQ(got.status.error().message, c.message);
    }
}

TEST(HttpClient, TrailersWithoutEndAreAMalformedAnswer)
{
    RawServer server([](RawServer& raw) {
        if (!raw.send("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n0\r\n")) return;
        const std::string line = "X-Trailer: " + std::string(1000, 't') + "\r\n";
        while (raw.send(line)) { }
    });
    auto got = fetch(server.url(), 20s);
    ASSERT_TRUE(got.status) << got.status.error().message;
    ASSERT_FALSE(got.body);
    EXPECT_EQ(got.body.error().kind, ErrorKind::Connection);
    EXPECT_EQ(got.body.error().message,
        "Could not read the response: the answer is malformed: more than 65536 bytes of trailer lines");
    // Ended near the cap, not by the time limit: what was sent stays within
    // the cap plus the two sides' socket buffers.
    EXPECT_LT(server.sent(), 32 * mib);
}

}  // namespace
}  // namespace halvex
