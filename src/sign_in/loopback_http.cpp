#include "sign_in/loopback_http.hpp"

#include "base/utf.hpp"
#include "platform/detached_thread.hpp"
#include "platform/system.hpp"

#include <atomic>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

namespace halvex {
namespace {

// Many connection threads send, the waiting loop takes; a send after the
// wait has ended lands in a queue nobody reads.
class ResultChannel {
public:
    void send(Result<std::string> message)
    {
        std::lock_guard lock(mutex_);
        queue_.push_back(std::move(message));
    }
    // Returns nullopt at once on an empty queue, so the waiting loop can go on to its time and
    // cancel checks.
    std::optional<Result<std::string>> try_take()
    {
        std::lock_guard lock(mutex_);
        if (queue_.empty()) return std::nullopt;
        auto message = std::move(queue_.front());
        queue_.pop_front();
        return message;
    }

private:
    std::mutex mutex_;
    std::deque<Result<std::string>> queue_;
};

std::string ascii_lower(std::string_view text)
{
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

std::string_view trim_space(std::string_view text)
{
    constexpr std::string_view space = " \t\r\n\f\v";
    auto first = text.find_first_not_of(space);
    if (first == std::string_view::npos) return {};
    // A first match guarantees a last one, so the length cannot underflow: for " ab " first is 1,
    // last is 2 and the length is 2.
    return text.substr(first, text.find_last_not_of(space) - first + 1);
}

std::string_view without_cr(std::string_view line)
{
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    return line;
}

// The head lines after the request line, up to the empty line that ends the
// head: whatever follows it is body, not header.
bool has_expected_host(std::string_view rest, std::string_view expected)
{
    while (!rest.empty()) {
        auto end = rest.find('\n');
        std::string_view line = without_cr(rest.substr(0, end));
        // Without a newline this was the last line, and the empty rest ends the loop after it is
        // checked.
        rest = end == std::string_view::npos ? std::string_view {} : rest.substr(end + 1);
        if (line.empty()) return false;
        std::string lower = ascii_lower(line);
        // The whole line is lowercased so the header name matches in any case; the expected value
        // holds just digits, dots and a colon, so that does not affect it.
        if (lower.starts_with("host:") && trim_space(std::string_view(lower).substr(5)) == expected) return true;
    }
    return false;
}

// Runs on the connection's own thread. Its arguments are owned or shared, so nothing here points
// into the waiting function's stack.
void serve_callback_connection(platform::TcpSocket connection, std::uint16_t port, std::string expected_state,
    std::shared_ptr<ResultChannel> channel, std::shared_ptr<std::atomic<int>> live, std::chrono::nanoseconds read_time)
{
    std::string head = read_loopback_request(connection, read_time);
    CallbackOutcome outcome = judge_callback_request(head, port, expected_state);
    // The answer goes out before the result is sent, so the page is on its way before the waiting
    // loop can return.
    answer_loopback_request(std::move(connection), outcome.kind);
    if (outcome.kind == CallbackOutcomeKind::Code)
        channel->send(std::move(outcome.code));
    else if (outcome.kind == CallbackOutcomeKind::WebsiteError)
        channel->send(std::unexpected(std::move(outcome.error)));
    // Frees this connection's place under callback_max_live_handlers, and so comes last.
    live->fetch_sub(1);
}

std::string page(std::string_view message)
{
    return "<!doctype html><meta charset=utf-8><title>Halvex Application Manager</title>"
           "<body style=\"margin:0;display:grid;place-items:center;height:100vh;background:#090C0E;"
           "color:#F2F4EE;font:600 20px system-ui;text-align:center;padding:24px\">"
        + std::string(message) + "</body>";
}

}  // namespace

// A missing query and a missing name both give nullopt, while a pair with an empty value gives an
// empty string; callers must check for that themselves.
std::optional<std::string> query_value(const Url& url, std::string_view name)
{
    if (!url.query) return std::nullopt;
    for (auto& pair : form_urlencoded_parse(*url.query))
        if (pair.name == name) return pair.value;
    return std::nullopt;
}

CallbackOutcome judge_callback_request(std::string_view head, std::uint16_t port, std::string_view expected_state)
{
    CallbackOutcome rejected;
    auto line_end = head.find('\n');
    std::string_view request_line = without_cr(head.substr(0, line_end));
    std::string_view rest = line_end == std::string_view::npos ? std::string_view {} : head.substr(line_end + 1);
    if (!request_line.starts_with("GET ")) return rejected;
    std::string_view target = request_line.substr(4);
    // Cuts off the protocol version: "GET /callback?code=a HTTP/1.1" leaves "/callback?code=a".
    // With no space the whole rest is the target.
    target = target.substr(0, target.find(' '));
    // 9 is the length of "/callback". The leading slash also matters because the target is
    // appended to the authority below; "/callbackx" still passes here and is stopped by the path
    // comparison.
    if (target.size() < 9 || !target.starts_with("/callback")) return rejected;

    std::string authority = "127.0.0.1:" + std::to_string(port);
    // The match includes the port and takes the numeric address only, so "localhost" with the
    // right port is rejected.
    bool host_ok = has_expected_host(rest, authority);
    auto url = parse_url("http://" + authority + std::string(target));
    if (!url || !host_ok) return rejected;
    if (url->path_text() != "/callback") return rejected;
    auto state = query_value(*url, "state");
    // The state is checked before error and code are read, so a request that lacks this sign-in's
    // state can neither complete the wait nor fail it.
    if (!state || *state != expected_state) return rejected;
    // An error wins over a code when the query has both.
    if (auto error = query_value(*url, "error")) {
        return { CallbackOutcomeKind::WebsiteError, {},
            AppError::sign_in(*error, "The website declined the sign in.") };
    }
    auto code = query_value(*url, "code");
    if (!code || code->empty()) return rejected;
    return { CallbackOutcomeKind::Code, *code, {} };
}

std::string loopback_answer(CallbackOutcomeKind kind)
{
    std::string status = "200 OK";
    std::string body;
    if (kind == CallbackOutcomeKind::Code)
        body = page("Signed in. You can close this tab.");
    else if (kind == CallbackOutcomeKind::WebsiteError)
        body = page("Sign-in was not completed. You can close this tab and try again in Halvex Application Manager.");
    else
        status = "404 Not Found";
    // The callback address carries the code and state, hence no caching and no referrer.
    // Content-Length counts bytes, and is 0 for the 404.
    return "HTTP/1.1 " + status
        + "\r\nContent-Type: text/html; charset=utf-8\r\nCache-Control: no-store\r\nReferrer-Policy: "
          "no-referrer\r\nConnection: close\r\nContent-Length: "
        + std::to_string(body.size()) + "\r\n\r\n" + body;
}

std::string read_loopback_request(const platform::TcpSocket& connection, std::chrono::nanoseconds read_time)
{
    (void)connection.set_non_blocking(false);
    // One deadline covers the whole head, so a client that sends a byte at a time cannot extend it
    // with each receive.
    const std::int64_t deadline = platform::monotonic_ns() + read_time.count();
    std::string buffer(callback_head_max_bytes, '\0');
    std::size_t filled = 0;
    for (;;) {
        // Recomputed before each receive. The timeout is rounded up to whole milliseconds, so 1 ns
        // left becomes 1 ms and not 0.
        std::int64_t left = deadline - platform::monotonic_ns();
        if (left <= 0) return {};
        (void)connection.set_receive_timeout(std::chrono::milliseconds((left + 999999) / 1000000));
        auto got = connection.receive(std::span<char>(buffer.data() + filled, buffer.size() - filled));
        if (!got || *got == 0) break;
        filled += *got;
        // Searches all bytes so far, since the empty line may be split between two receives.
        if (std::string_view(buffer.data(), filled).find("\r\n\r\n") != std::string_view::npos) break;
        // A full buffer leaves no room for another receive; the cut head is still judged by what
        // it holds.
        if (filled == buffer.size()) break;
    }
    return utf8_lossy(std::string_view(buffer.data(), filled));
}

void answer_loopback_request(platform::TcpSocket connection, CallbackOutcomeKind kind)
{
    (void)connection.send_all(loopback_answer(kind));
    connection.close();
}

Result<std::string> wait_for_browser_callback(const platform::TcpSocket& listener, std::uint16_t port,
    std::string_view expected_state, CallbackTimes times, CancelToken& cancel)
{
    if (auto made = listener.set_non_blocking(true); !made)
        return std::unexpected(
            AppError::with_context(ErrorKind::SignIn, "Could not wait for the browser", made.error(), "listen_failed"));
    auto channel = std::make_shared<ResultChannel>();
    auto live = std::make_shared<std::atomic<int>>(0);
    const std::int64_t start = platform::monotonic_ns();
    for (;;) {
        for (std::size_t i = 0; i < callback_accepts_per_pass; ++i) {
            auto accepted = listener.accept();
            if (!accepted || !*accepted) break;
            if (live->load() >= callback_max_live_handlers) continue;  // closed unanswered on scope exit
            live->fetch_add(1);
            bool started = start_detached_thread(
                [connection = std::move(**accepted), port, state = std::string(expected_state), channel, live,
                    read_time = times.head_read_time]() mutable {
                    serve_callback_connection(std::move(connection), port, std::move(state), channel, live, read_time);
                });
            if (!started) live->fetch_sub(1);  // no thread: the connection was closed with the body
        }
        if (auto message = channel->try_take()) return std::move(*message);
        if (platform::monotonic_ns() - start > times.time_limit.count())
            return std::unexpected(AppError::sign_in("expired_token", "Sign in took too long. Try again."));
        if (!cancel.wait_unless_cancelled(callback_pass_wait)) return std::unexpected(sign_in_cancelled());
    }
}

}  // namespace halvex
