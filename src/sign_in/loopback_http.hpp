#pragma once
// The small HTTP server behind "http://127.0.0.1:{port}/callback": it takes
// the browser's one callback request of a browser sign-in and answers it.

#include "base/error.hpp"
#include "platform/socket.hpp"
#include "sign_in/cancel_token.hpp"
#include "url/url.hpp"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace halvex {

inline constexpr std::size_t callback_accepts_per_pass = 16;
inline constexpr int callback_max_live_handlers = 64;
inline constexpr std::size_t callback_head_max_bytes = 8192;
inline constexpr std::chrono::milliseconds callback_pass_wait = 120ms;

struct CallbackTimes {
    std::chrono::nanoseconds time_limit = 300s;
    std::chrono::nanoseconds head_read_time = 2s;  // per connection
};

// The authorization code of the first acceptable callback, or the website's
// refusal, a time-out ("expired_token") or a cancel. The caller keeps and
// closes the listener.
Result<std::string> wait_for_browser_callback(const platform::TcpSocket& listener, std::uint16_t port,
    std::string_view expected_state, CallbackTimes times, CancelToken& cancel);

enum class CallbackOutcomeKind : std::uint8_t { Code = 0, WebsiteError = 1, Rejected = 2 };

struct CallbackOutcome {
    CallbackOutcomeKind kind = CallbackOutcomeKind::Rejected;
    std::string code;  // for Code
    AppError error;  // for WebsiteError
};

// Judges one request head: the method, target, "Host" and state rules.
CallbackOutcome judge_callback_request(std::string_view head, std::uint16_t port, std::string_view expected_state);
// The bytes of the answer to an outcome: the small page, or a bare 404.
std::string loopback_answer(CallbackOutcomeKind kind);

// Up to the end of the head, 8192 bytes or the read time; empty when the
// time ran out. Invalid UTF-8 becomes U+FFFD.
std::string read_loopback_request(const platform::TcpSocket& connection, std::chrono::nanoseconds read_time);
void answer_loopback_request(platform::TcpSocket connection, CallbackOutcomeKind kind);

// The first form-urlencoded pair of that name in the query, decoded.
std::optional<std::string> query_value(const Url& url, std::string_view name);

}  // namespace halvex
