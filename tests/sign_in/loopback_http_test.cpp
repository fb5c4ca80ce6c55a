#include "sign_in/browser_sign_in.hpp"
#include "sign_in/fake_browser.hpp"
#include "sign_in/loopback_http.hpp"

#include <atomic>
#include <condition_variable>
#include <future>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>
#include <vector>

namespace halvex {
namespace {

using namespace std::chrono_literals;

constexpr std::uint16_t callback_port = 50123;
constexpr const char* callback_state = "st4te_-X";

// The host argument is one or more whole header lines, so a row can rename the header, repeat it
// or put others in front.
std::string get(std::string_view target, std::string_view host = "Host: 127.0.0.1:50123")
{
    return "GET " + std::string(target) + " HTTP/1.1\r\n" + std::string(host) + "\r\n\r\n";
}

TEST(LoopbackHttp, JudgesCallbackRequests)
{
    using K = CallbackOutcomeKind;
    struct Row {
        std::string head;
        K kind;
        std::string code;
    };
    const Row rows[] = {
        { get("/callback?state=st4te_-X&code=abc"), K::Code, "abc" },
        { get("/callback?code=a%20b+c&state=st4te_-X"), K::Code, "a b c" },
        { get("/callback?state=st4te_-X&code=abc", "User-Agent: x\r\nHOST:   127.0.0.1:50123  "), K::Code, "abc" },
        { get("/callback?state=st4te_-X&code=abc", "Host: localhost:50123\r\nHost: 127.0.0.1:50123"), K::Code, "abc" },
        { "GET /callback?state=st4te_-X&code=abc HTTP/1.1\nHost: 127.0.0.1:50123\n\n", K::Code, "abc" },
        { get("/callback?state=st4te_-X&code=abc", "Host: localhost:50123"), K::Rejected, "" },
        { get("/callback?state=st4te_-X&code=abc", "Host: 127.0.0.1:50124"), K::Rejected, "" },
        { get("/callback?state=st4te_-X&code=abc", "X-Host: 127.0.0.1:50123"), K::Rejected, "" },
        { "GET /callback?state=st4te_-X&code=abc HTTP/1.1\r\n\r\nHost: 127.0.0.1:50123\r\n", K::Rejected, "" },
        { get("/callbackx?state=st4te_-X&code=abc"), K::Rejected, "" },
        { get("/callback/?state=st4te_-X&code=abc"), K::Rejected, "" },
        { get("/other?state=st4te_-X&code=abc"), K::Rejected, "" },
        { "POST /callback?state=st4te_-X&code=abc HTTP/1.1\r\nHost: 127.0.0.1:50123\r\n\r\n", K::Rejected, "" },
        { "get /callback?state=st4te_-X&code=abc HTTP/1.1\r\nHost: 127.0.0.1:50123\r\n\r\n", K::Rejected, "" },
        { get("/callback?state=other&code=abc"), K::Rejected, "" },
        { get("/callback?state=other&error=access_denied"), K::Rejected, "" },
        { get("/callback?code=abc"), K::Rejected, "" },
        { get("/callback?state=st4te_-X&code="), K::Rejected, "" },
        { get("/callback?state=st4te_-X"), K::Rejected, "" },
        { "", K::Rejected, "" },
        { "GET /callback", K::Rejected, "" },
    };
    for (const auto& row : rows) {
        auto outcome = judge_callback_request(row.head, callback_port, callback_state);
        EXPECT_EQ(outcome.kind, row.kind) << row.head;
        EXPECT_EQ(outcome.code, row.code) << row.head;
    }
    auto declined = judge_callback_request(
        get("/callback?state=st4te_-X&error=access_denied&code=abc"), callback_port, callback_state);
    EXPECT_EQ(declined.kind, K::WebsiteError);
    EXPECT_EQ(declined.error, AppError::sign_in("access_denied", "The website declined the sign in."));
    EXPECT_EQ(
        judge_callback_request(get("/callback?state=st4te_-X&error="), callback_port, callback_state).error.code, "");
}

TEST(LoopbackHttp, AnswerBytes)
{
    // Shared by all three answers, the 404 included, which has a length of 0 and no page. The
    // address of the page carries the code and state; no-referrer keeps it out of later Referer
    // headers.
    const std::string head = "Content-Type: text/html; charset=utf-8\r\nCache-Control: no-store\r\n"
                             "Referrer-Policy: no-referrer\r\nConnection: close\r\nContent-Length: ";
    const std::string page_start = "<!doctype html><meta charset=utf-8><title>Halvex Application Manager</title><body "
                                   "style=\"margin:0;display:grid;place-items:center;height:100vh;background:#090C0E;"
                                   "color:#F2F4EE;font:600 20px "
                                   "system-ui;text-align:center;padding:24px\">";
    std::string ok_body = page_start + "Signed in. You can close this tab.</body>";
    EXPECT_EQ(loopback_answer(CallbackOutcomeKind::Code),
        "HTTP/1.1 200 OK\r\n" + head + std::to_string(ok_body.size()) + "\r\n\r\n" + ok_body);
    std::string declined_body = page_start
        + "Sign-in was not completed. You can close this tab and try again in Halvex Application "
          "Manager.</body>";
    // A declined sign-in is still a 200, as the browser has a page to show.
    EXPECT_EQ(loopback_answer(CallbackOutcomeKind::WebsiteError),
        "HTTP/1.1 200 OK\r\n" + head + std::to_string(declined_body.size()) + "\r\n\r\n" + declined_body);
    EXPECT_EQ(loopback_answer(CallbackOutcomeKind::Rejected), "HTTP/1.1 404 Not Found\r\n" + head + "0\r\n\r\n");
}

// The function takes the result of asking for the local port, so an error passed in comes out as
// an error, and port 0 is treated the same way because no browser could reach it.
TEST(LoopbackHttp, PortThatReadsBackAsZeroFailsAtOnce)
{
    auto none = callback_redirect_address(std::uint16_t { 0 });
    ASSERT_FALSE(none);
    EXPECT_EQ(none.error().kind, ErrorKind::SignIn);
    EXPECT_TRUE(none.error().message.starts_with("Could not listen for the browser on this computer: "));
    EXPECT_FALSE(callback_redirect_address(std::unexpected(io_error(IoErrorKind::Other, "x"))));
    EXPECT_EQ(callback_redirect_address(std::uint16_t { 8123 }), "http://127.0.0.1:8123/callback");
}

// A listener and a wait for its callback on a thread of its own.
struct Listening {
    // Members are built in this order: the port is read from the listener and the future taken
    // from the promise above it.
    platform::TcpSocket listener = std::move(platform::listen_loopback().value());
    std::uint16_t port = listener.local_port().value();
    std::promise<Result<std::string>> promise;
    std::future<Result<std::string>> result = promise.get_future();
    // Last, so it is destroyed first: its destructor joins the thread while the listener and
    // promise still exist. The wait takes no stop token, so that join lasts until the wait ends by
    // itself.
    std::jthread waiter;

    void start(CancelToken& cancel, CallbackTimes times)
    {
        waiter = std::jthread([this, &cancel, times] {
            promise.set_value(wait_for_browser_callback(listener, port, callback_state, times, cancel));
        });
    }
    std::string target(std::string_view query) const { return "/callback?" + std::string(query); }
};

// The real cancel flag, and a count of the listener's passes: each pass ends
// in one wait here, which the tests wait on instead of the clock.
class RealToken final : public CancelToken {
public:
    std::atomic<bool> flag { false };
    FlagCancelToken token { flag };
    bool wait_unless_cancelled(std::chrono::nanoseconds d) override
    {
        {
            std::lock_guard lock(mutex_);
            ++passes_;
        }
        passed_.notify_all();
        return token.wait_unless_cancelled(d);
    }
    int passes()
    {
        std::lock_guard lock(mutex_);
        return passes_;
    }
    // Until the listener has ended `n` passes in all; false after 20 s.
    bool wait_for_passes(int n)
    {
        std::unique_lock lock(mutex_);
        return passed_.wait_for(lock, 20s, [&] { return passes_ >= n; });
    }

private:
    std::mutex mutex_;
    std::condition_variable passed_;
    int passes_ = 0;
};

TEST(LoopbackHttp, RefusalsGet404AndTheFirstGoodCallbackWins)
{
    RealToken cancel;
    Listening l;
    l.start(cancel, { 10s, 300ms });
    EXPECT_TRUE(test::callback_get(l.port, "/callback?state=wrong&code=x").starts_with("HTTP/1.1 404 Not Found\r\n"));
    // Right state and port, but named as localhost: the Host must be the literal address.
    EXPECT_TRUE(test::send_request(l.port,
        "GET /callback?state=st4te_-X&code=x HTTP/1.1\r\nHost: localhost:" + std::to_string(l.port) + "\r\n\r\n")
                    .starts_with("HTTP/1.1 404"));
    // Too slow: an unfinished head is dropped after the read time.
    EXPECT_TRUE(
        test::send_request(l.port, "GET /callback?state=st4te_-X&code=x HTTP/1.1\r\n").starts_with("HTTP/1.1 404"));
    // Too long: judged on the first 8192 bytes, where the Host line is missing.
    std::string padded = "GET /callback?state=st4te_-X&code=x HTTP/1.1\r\nX-Pad: " + std::string(8200, 'a')
        + "\r\nHost: 127.0.0.1:" + std::to_string(l.port) + "\r\n\r\n";
    EXPECT_TRUE(test::send_request(l.port, padded).starts_with("HTTP/1.1 404"));
    // Four refusals so far, and the future is still not ready.
    EXPECT_EQ(l.result.wait_for(0s), std::future_status::timeout);

    std::string page = test::callback_get(l.port, "/callback?state=st4te_-X&code=first");
    EXPECT_EQ(page, loopback_answer(CallbackOutcomeKind::Code));
    EXPECT_EQ(l.result.get(), "first");
}

TEST(LoopbackHttp, WebsiteRefusalEndsTheWait)
{
    RealToken cancel;
    Listening l;
    l.start(cancel, { 10s, 2s });
    // The state matches, so unlike a 404 this answer is final for the waiter.
    EXPECT_EQ(test::callback_get(l.port, "/callback?state=st4te_-X&error=access_denied"),
        loopback_answer(CallbackOutcomeKind::WebsiteError));
    EXPECT_EQ(l.result.get(), std::unexpected(AppError::sign_in("access_denied", "The website declined the sign in.")));
}

TEST(LoopbackHttp, TimeLimitAndCancel)
{
    {
        RealToken cancel;
        Listening l;
        l.start(cancel, { 300ms, 2s });
        EXPECT_EQ(
            l.result.get(), std::unexpected(AppError::sign_in("expired_token", "Sign in took too long. Try again.")));
    }
    {
        RealToken cancel;
        Listening l;
        l.start(cancel, { 300s, 2s });
        ASSERT_TRUE(cancel.wait_for_passes(1));  // waiting between passes
        auto at = std::chrono::steady_clock::now();
        cancel.flag = true;
        EXPECT_EQ(l.result.get(), std::unexpected(sign_in_cancelled()));
        EXPECT_LT(std::chrono::steady_clock::now() - at, 1s);  // one 200 ms step, with room for a slow machine
    }
}

TEST(LoopbackHttp, AtMost64LiveConnections)
{
    RealToken cancel;
    Listening l;
    // Read times far beyond the test: the held connections stay live until
    // they send their heads.
    l.start(cancel, { 120s, 60s });
    std::vector<platform::TcpSocket> held;
    for (int i = 0; i < 64; ++i)
        held.push_back(std::move(platform::connect_loopback(l.port).value()));
    // A pass that starts after the last connect takes in up to 16 of them;
    // the pass under way may have started before it.
    const int passes = cancel.passes() + 1 + 64 / static_cast<int>(callback_accepts_per_pass);
    ASSERT_TRUE(cancel.wait_for_passes(passes));
    const std::string refused
        = "GET /callback?state=wrong&code=x HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(l.port) + "\r\n\r\n";
    // Read, this one would be answered at once.
    EXPECT_EQ(test::send_request(l.port, refused), "");  // closed without an answer

    // The 64 held connections are still being read: each is answered.
    for (auto& connection : held)
        EXPECT_TRUE(connection.send_all(refused));
    for (auto& connection : held)
        EXPECT_TRUE(test::read_all(connection).starts_with("HTTP/1.1 404"));
    held.clear();
    // A handler counts itself out just after its answer: a callback that
    // comes in that moment is still closed unanswered, so ask again.
    std::string page;
    for (int attempt = 0; attempt < 100 && page.empty(); ++attempt)
        page = test::callback_get(l.port, "/callback?state=st4te_-X&code=after");
    EXPECT_EQ(page, loopback_answer(CallbackOutcomeKind::Code));
    EXPECT_EQ(l.result.get(), "after");
}

}  // namespace
}  // namespace halvex
