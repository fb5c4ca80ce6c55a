// The request helpers' own rules, without a server; the exchanges themselves
// are tested against the local website (website_requests_integration_test).

#include "website/json_requests.hpp"
#include "website/website_requests.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace halvex {
namespace {

using namespace std::chrono_literals;

IoResult<http::Response> answer(std::uint16_t status, std::vector<http::Header> headers)
{
    return http::Response { status, std::move(headers), http::Body() };
}

TEST(CheckResponse, TransportFailureIsAConnectionError)
{
    auto r = check_response(std::unexpected(io_error(IoErrorKind::Other, "Connection refused")));
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), AppError::connection("Could not reach the website: Connection refused"));
}

TEST(CheckResponse, RedirectsAreRefusedShowingOnlyAPrintableLocation)
{
    struct Case {
        std::uint16_t status;
        std::vector<http::Header> headers;
        std::string shown;
    };
    const Case cases[] = {
        { 302, { { "Location", "https://elsewhere.example/x?y" } }, "https://elsewhere.example/x?y" },
        { 301, { { "location", "/relative\tpath" } }, "/relative\tpath" },
        { 300, { { "Location", "/a" }, { "Location", "/b" } }, "/a" },
        { 399, {}, "" },
        { 307, { { "Location", "/caf\xc3\xa9" } }, "" },
        { 308, { { "Location", "/a\x7f" } }, "" },
        { 303, { { "Location", "/a\x01z" } }, "" },
    };
    for (const auto& c : cases) {
        auto r = check_response(answer(c.status, c.headers));
        ASSERT_FALSE(r);
        EXPECT_EQ(
            r.error(), AppError::redirect("Server requested a redirect to " + c.shown + ". Refusing to follow it."));
    }
}

TEST(CheckResponse, EveryOtherStatusIsAnAnswer)
{
    for (std::uint16_t status : std::initializer_list<std::uint16_t> { 100, 200, 204, 299, 400, 401, 404, 500, 599 }) {
        auto r = check_response(answer(status, { { "Location", "/x" } }));
        ASSERT_TRUE(r) << status;
        EXPECT_EQ(r->status, status);
    }
}

TEST(Requests, TokenWithAnythingButVisibleAsciiIsNeverSent)
{
    // Port 9 on loopback: were anything sent, the error would be a connection one.
    const std::vector<std::string> tokens { "abc def", "abc\r\nX-Injected: 1", "tab\there", "caf\xc3\xa9",
        std::string("nul\0x", 5) };
    for (const std::string& token : tokens) {
        auto get = http_get("http://127.0.0.1:9/api/updater/manifest", token, 2s);
        ASSERT_FALSE(get);
        EXPECT_EQ(get.error().message, "The access token holds characters that cannot be sent; nothing was sent.");
        EXPECT_EQ(get.error().kind, ErrorKind::Connection);
        auto post = post_with_bearer("http://127.0.0.1:9", "/api/updater/revoke-self", token);
        ASSERT_FALSE(post);
        EXPECT_EQ(post.error().message, get.error().message);
    }
}

TEST(Requests, OriginRuleComesFirstAndShowsTheWholeUrl)
{
    auto get = http_get("http://example.com/api/updater/manifest?channel=all", std::nullopt, 1s);
    ASSERT_FALSE(get);
    EXPECT_EQ(get.error().kind, ErrorKind::Connection);
    auto post = post_json("https://u:p@example.com", "/api/auth/updater/login", nlohmann::json::object(), 1s);
    ASSERT_FALSE(post);
    EXPECT_EQ(post.error().message, "Origin https://example.com/api/auth/updater/login is not acceptable.");
    auto bearer = post_with_bearer("mailto:", "x@example.com", "token");
    ASSERT_FALSE(bearer);
    EXPECT_EQ(bearer.error().message, "Origin mailto:x@example.com is not acceptable.");
}

TEST(Requests, UnreachableWebsiteIsAConnectionError)
{
    auto get = http_get("http://127.0.0.1:9/x", std::nullopt, 2s);
    ASSERT_FALSE(get);
    EXPECT_EQ(get.error().kind, ErrorKind::Connection);
    EXPECT_TRUE(get.error().message.starts_with("Could not reach the website: ")) << get.error().message;
}

}  // namespace
}  // namespace halvex
