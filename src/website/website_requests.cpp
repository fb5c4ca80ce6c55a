/*
 * Builds the website's GET and POST requests and turns each outcome into a value or an AppError.
 * Both http_get overloads meet in get_with_limits, which, like post_with_bearer, checks the URL,
 * then the token, and only then calls http::send, so a refusal by either check ends the call
 * before a request goes out. check_response sorts the outcome, and a caller that wants the text
 * passes the still unread body to read_body_capped.
 */
#include "website/website_requests.hpp"

#include "website/website_origin.hpp"

namespace halvex {
namespace {

using namespace std::chrono_literals;

// Bearer tokens are sent only when every byte is visible ASCII: anything else
// could end the header line or smuggle another one in.
Result<http::Header> bearer_header(std::string_view token)
{
    for (char c : token) {
        // Where char is signed, bytes from 0x80 up are negative and fail the first test; where it
        // is unsigned they fail the second. A space (0x20) is refused too.
        if (c < 0x21 || c > 0x7e)
            return std::unexpected(
                AppError::connection("The access token holds characters that cannot be sent; nothing was sent."));
    }
    return http::Header { "Authorization", "Bearer " + std::string(token) };
}

bool visible_or_tab(std::string_view value)
{
    for (char c : value) {
        auto b = static_cast<unsigned char>(c);
        if (b != '\t' && (b < 32 || b > 126)) return false;
    }
    return true;
}

}  // namespace

Result<ApiResponse> check_response(IoResult<http::Response> outcome)
{
    if (!outcome)
        return std::unexpected(
            AppError::with_context(ErrorKind::Connection, "Could not reach the website", outcome.error()));
    // The whole 3xx range counts, 304 included, while 200, 404 and 500 alike reach the return
    // below.
    if (outcome->status >= 300 && outcome->status <= 399) {
        auto location = outcome->header("Location");
        // The server chose this text and it ends up in a message, so a value with control or
        // non-ASCII bytes is dropped whole; a missing header gives the same empty text.
        std::string shown = location && visible_or_tab(*location) ? *location : std::string();
        return std::unexpected(
            AppError::redirect("Server requested a redirect to " + shown + ". Refusing to follow it."));
    }
    return ApiResponse { outcome->status, std::move(outcome->body) };
}

Result<std::string> read_body_capped(http::Body& body, std::size_t cap)
{
    std::string text;
    char chunk[65536];
    for (;;) {
        // A body that reaches the cap fails even when it ends right there.
        if (text.size() >= cap)
            return std::unexpected(AppError::connection(
                "Could not read the response: the body reached the " + std::to_string(cap) + " byte limit"));
        // The check above leaves room for at least one byte, so a read of 0 means the end and not
        // a full buffer. With a cap of 10, a 9 byte body is returned and a tenth byte makes the
        // next pass fail.
        auto got = body.read(chunk, std::min(sizeof chunk, cap - text.size()));
        if (!got)
            return std::unexpected(
                AppError::with_context(ErrorKind::Connection, "Could not read the response", got.error()));
        if (*got == 0) return text;
        text.append(chunk, *got);
    }
}

namespace {

Result<ApiResponse> get_with_limits(
    std::string_view url, std::optional<std::string_view> access_token, TimeLimit time_limit, StallLimit stall)
{
    TRY(check_website_origin(url));
    std::optional<http::Header> authorization;
    if (access_token) authorization = TRY(bearer_header(*access_token));
    http::Request request { "GET", std::string(url), { { "Accept", "application/json" } }, {}, time_limit, stall.stall,
        stall.whole };
    if (authorization) request.headers.push_back(std::move(*authorization));
    return check_response(http::send(request));
}

}  // namespace

Result<ApiResponse> http_get(std::string_view url, std::optional<std::string_view> access_token, TimeLimit limit)
{
    return get_with_limits(url, access_token, limit, StallLimit {});
}

Result<ApiResponse> http_get(std::string_view url, std::optional<std::string_view> access_token, StallLimit limit)
{
    // The connect limit doubles as the request's time limit; stall and whole travel in fields of
    // their own.
    return get_with_limits(url, access_token, limit.connect, limit);
}

Result<std::uint16_t> post_with_bearer(std::string_view origin, std::string_view path, std::string_view access_token)
{
    std::string url = std::string(origin) + std::string(path);
    // The joined text is checked and not origin alone, because a path without a leading slash
    // would run on into the host name.
    TRY(check_website_origin(url));
    // (TRY outside the braces: an early return from inside them would leak
    // what they had already built.)
    http::Header authorization = TRY(bearer_header(access_token));
    http::Request request { "POST", url, { std::move(authorization), { "Accept", "application/json" } }, {}, 5s };
    ApiResponse response = TRY(check_response(http::send(request)));
    return response.status;
}

}  // namespace halvex
