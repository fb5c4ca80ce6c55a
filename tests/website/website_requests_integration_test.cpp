// The request helpers against the local website over loopback.

#include "http/trusted_roots.hpp"
#include "platform/system.hpp"
#include "support/devsite.hpp"
#include "website/json_requests.hpp"
#include "website/website_requests.hpp"

#include <chrono>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace halvex {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

std::string origin()
{
    return test::devsite().http_origin();
}

std::string hex(std::string_view bytes)
{
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

json read_json(ApiResponse& response)
{
    auto text = read_body_capped(response.body, json_reply_cap);
    EXPECT_TRUE(text) << text.error().message;
    return json::parse(text.value_or("null"));
}

// What the server saw of a request it kept under this tag.
json seen(const std::string& tag)
{
    auto r = http_get(origin() + "/test/seen/" + tag, std::nullopt, 5s);
    EXPECT_TRUE(r) << r.error().message;
    EXPECT_EQ(r->status, 200);
    return read_json(*r);
}

json headers(std::initializer_list<std::pair<const char*, std::string>> list)
{
    json out = json::array();
    for (const auto& [name, value] : list)
        out.push_back({ name, value });
    return out;
}

std::string host()
{
    return "127.0.0.1:" + std::to_string(test::devsite().http_port);
}

TEST(WebsiteRequests, GetSendsAcceptThenAuthorizationAndNothingElse)
{
    auto r = http_get(origin() + "/test/echo?x=1", "tok-123.abc_~", 5s);
    ASSERT_TRUE(r) << r.error().message;
    EXPECT_EQ(r->status, 200);
    json seen = read_json(*r);
    EXPECT_EQ(seen["method"], "GET");
    EXPECT_EQ(seen["target"], "/test/echo?x=1");
    EXPECT_EQ(seen["httpVersion"], "1.1");
    EXPECT_EQ(seen["headers"],
        headers({ { "Host", host() }, { "Accept", "application/json" }, { "Authorization", "Bearer tok-123.abc_~" } }));
    EXPECT_EQ(seen["body_hex"], "");

    auto anonymous = http_get(origin() + "/test/echo", std::nullopt, 5s);
    ASSERT_TRUE(anonymous);
    EXPECT_EQ(read_json(*anonymous)["headers"], headers({ { "Host", host() }, { "Accept", "application/json" } }));
}

TEST(WebsiteRequests, PostJsonSendsCompactSortedJson)
{
    json value
        = { { "zeta", 1 }, { "alpha", { { "y", { 1, 2 } }, { "b", "caf\xc3\xa9 \"q\"" } } }, { "mid", nullptr } };
    auto reply = post_json(origin(), "/test/echo", value, 5s);
    ASSERT_TRUE(reply) << reply.error().message;
    EXPECT_EQ(reply->status, 200);
    const std::string body = R"({"alpha":{"b":"café \"q\"","y":[1,2]},"mid":null,"zeta":1})";
    EXPECT_EQ(reply->value["method"], "POST");
    EXPECT_EQ(reply->value["body_hex"], hex(body));
    EXPECT_EQ(reply->value["headers"],
        headers({ { "Host", host() }, { "Content-Type", "application/json" }, { "Accept", "application/json" },
            { "Content-Length", std::to_string(body.size()) } }));
}

TEST(WebsiteRequests, PostWithBearerSendsAnEmptyBodyWithOurTwoHeaders)
{
    auto status = post_with_bearer(origin(), "/test/echo?tag=bearer", "tok-9");
    ASSERT_TRUE(status) << status.error().message;
    EXPECT_EQ(*status, 200);
    json request = seen("bearer");
    EXPECT_EQ(request["method"], "POST");
    EXPECT_EQ(request["target"], "/test/echo?tag=bearer");
    EXPECT_EQ(request["body_hex"], "");
    EXPECT_EQ(request["headers"],
        headers({ { "Host", host() }, { "Authorization", "Bearer tok-9" }, { "Accept", "application/json" },
            { "Content-Length", "0" } }));
}

TEST(WebsiteRequests, PostWithBearerHandsBackErrorStatuses)
{
    for (std::uint16_t code : std::initializer_list<std::uint16_t> { 401, 404, 500 }) {
        auto status = post_with_bearer(origin(), "/test/status/" + std::to_string(code), "tok");
        ASSERT_TRUE(status) << status.error().message;
        EXPECT_EQ(*status, code);
    }
}

TEST(WebsiteRequests, RedirectsAreRefusedWithTheirLocation)
{
    struct Case {
        std::string query;
        std::string shown;
    };
    const Case cases[] = {
        { "?location=https%3A%2F%2Felsewhere.example%2Fnext%3Fa%3D1", "https://elsewhere.example/next?a=1" },
        { "?location=/relative%09path", "/relative\tpath" },
        { "", "" },  // no Location at all
        { "?location=/caf%C3%A9", "" },  // bytes above 126
        { "?location=/%FF", "" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.query);
        const std::string message = "Server requested a redirect to " + c.shown + ". Refusing to follow it.";
        auto get = http_get(origin() + "/test/status/302" + c.query, std::nullopt, 5s);
        ASSERT_FALSE(get);
        EXPECT_EQ(get.error(), AppError::redirect(message));
        auto post = post_json(origin(), "/test/status/302" + c.query, json::object(), 5s);
        ASSERT_FALSE(post);
        EXPECT_EQ(post.error(), AppError::redirect(message));
        auto auth = post_auth_json(origin(), "/test/status/302" + c.query, json::object());
        ASSERT_FALSE(auth);
        EXPECT_EQ(auth.error(), AppError::sign_in("redirect_refused", message));
    }
    for (std::string code : { "301", "303", "307", "308" }) {
        auto get = http_get(origin() + "/test/status/" + code + "?location=/x", std::nullopt, 5s);
        ASSERT_FALSE(get);
        EXPECT_EQ(get.error().kind, ErrorKind::Redirect);
    }
}

TEST(WebsiteRequests, ErrorStatusesComeBackAsValues)
{
    for (std::string type : { "html", "empty", "text" }) {
        auto reply = post_json(origin(), "/test/status/404?type=" + type, json::object(), 5s);
        ASSERT_TRUE(reply) << reply.error().message;
        EXPECT_EQ(reply->status, 404);
        EXPECT_EQ(reply->value, (json { { "error", "http_error" } })) << type;
    }
    // Trailing text after the JSON document is no JSON either.
    auto trailing = post_json(origin(), "/test/status/200?type=text&text=%7B%7D%20x", json::object(), 5s);
    ASSERT_TRUE(trailing);
    EXPECT_EQ(trailing->value, (json { { "error", "http_error" } }));
    auto spaced = post_json(origin(), "/test/status/200?type=text&text=%0A%20%5B1%5D%20%0A", json::object(), 5s);
    ASSERT_TRUE(spaced);
    EXPECT_EQ(spaced->value, json::array({ 1 }));

    auto server_error = post_json(origin(), "/test/status/500?type=json", json::object(), 5s);
    ASSERT_TRUE(server_error) << server_error.error().message;
    EXPECT_EQ(server_error->status, 500);
    EXPECT_EQ(server_error->value, (json { { "error", "scenario" }, { "status", 500 } }));

    auto auth = post_auth_json(origin(), "/test/status/400?type=json", json::object());
    ASSERT_TRUE(auth);
    EXPECT_EQ(auth->status, 400);

    auto get = http_get(origin() + "/test/status/404?type=html", "tok", 5s);
    ASSERT_TRUE(get) << get.error().message;
    EXPECT_EQ(get->status, 404);
}

TEST(WebsiteRequests, JsonAnswersAreCappedJustBelowOneMebibyte)
{
    auto below = post_json(origin(), "/test/body/1048575", json::object(), 20s);
    ASSERT_TRUE(below) << below.error().message;
    ASSERT_TRUE(below->value.is_string());
    EXPECT_EQ(below->value.get<std::string>().size(), 1048573u);

    for (std::string size : { "1048576", "1048577", "3000000" }) {
        auto at = post_json(origin(), "/test/body/" + size, json::object(), 20s);
        ASSERT_FALSE(at) << size;
        EXPECT_EQ(at.error().kind, ErrorKind::Connection);
        EXPECT_TRUE(at.error().message.starts_with("Could not read the response: ")) << at.error().message;
    }
}

TEST(WebsiteRequests, ReadBodyCappedFailsOnceTheCapIsReached)
{
    for (auto [size, ok] : { std::pair { 99, true }, { 100, false }, { 101, false } }) {
        auto r = http_get(origin() + "/test/body/" + std::to_string(size), std::nullopt, 5s);
        ASSERT_TRUE(r);
        auto text = read_body_capped(r->body, 100);
        EXPECT_EQ(text.has_value(), ok) << size;
        if (ok)
            EXPECT_EQ(text->size(), 99u);
        else
            EXPECT_EQ(text.error().kind, ErrorKind::Connection);
    }
}

TEST(WebsiteRequests, TheTimeLimitEndsAStalledBody)
{
    auto start = std::chrono::steady_clock::now();
    auto r = http_get(origin() + "/test/stall?send=10", std::nullopt, 1500ms);
    ASSERT_TRUE(r) << r.error().message;  // the head arrived in time
    EXPECT_EQ(r->status, 200);
    auto text = read_body_capped(r->body, json_reply_cap);
    ASSERT_FALSE(text);
    EXPECT_EQ(text.error().kind, ErrorKind::Connection);
    EXPECT_TRUE(text.error().message.starts_with("Could not read the response: ")) << text.error().message;
    EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
}

TEST(WebsiteRequests, TheTimeLimitEndsASilentServer)
{
    auto start = std::chrono::steady_clock::now();
    auto reply = post_json(origin(), "/test/silent", json::object(), 1s);
    ASSERT_FALSE(reply);
    EXPECT_EQ(reply.error().kind, ErrorKind::Connection);
    EXPECT_TRUE(reply.error().message.starts_with("Could not reach the website: ")) << reply.error().message;
    EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
}

class Https : public ::testing::Test {
protected:
    void TearDown() override { http::set_extra_trusted_roots(""); }
};

TEST_F(Https, VerifiedAgainstTheBuiltInRootsPlusTheTestCa)
{
    http::set_extra_trusted_roots(test::devsite().ca_pem);
    auto r = http_get(test::devsite().https_origin() + "/test/body/10", "tok", 10s);
    ASSERT_TRUE(r) << r.error().message;
    EXPECT_EQ(r->status, 200);
    auto text = read_body_capped(r->body, json_reply_cap);
    ASSERT_TRUE(text) << text.error().message;
    EXPECT_EQ(*text, "\"aaaaaaaa\"");
    auto reply = post_json(test::devsite().https_origin(), "/test/status/500", json::object(), 10s);
    ASSERT_TRUE(reply) << reply.error().message;
    EXPECT_EQ(reply->status, 500);
}

TEST_F(Https, RefusedWithoutTheRightCa)
{
    for (const std::string* extra : { &test::devsite().other_ca_pem, static_cast<const std::string*>(nullptr) }) {
        http::set_extra_trusted_roots(extra ? *extra : "");
        auto r = http_get(test::devsite().https_origin() + "/test/body/10", "tok", 10s);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().kind, ErrorKind::Connection);
        EXPECT_TRUE(r.error().message.starts_with("Could not reach the website: ")) << r.error().message;
    }
}

class Proxy : public ::testing::Test {
protected:
    void SetUp() override { clear(); }
    void TearDown() override { clear(); }
    static void clear()
    {
        for (auto name : { "HTTP_PROXY", "http_proxy", "HTTPS_PROXY", "https_proxy", "ALL_PROXY", "all_proxy",
                 "NO_PROXY", "no_proxy" })
            platform::unset_env(name);
    }
};

TEST_F(Proxy, RequestsGoThroughTheProxyOfTheEnvironment)
{
    // The devsite answers proxy requests too: the echo shows the absolute target.
    for (auto name : { "HTTP_PROXY", "ALL_PROXY" }) {
        SCOPED_TRACE(name);
        clear();
        platform::set_env(name, origin());
        auto r = http_get("http://localhost:9/test/echo", std::nullopt, 5s);
        ASSERT_TRUE(r) << r.error().message;
        EXPECT_EQ(read_json(*r)["target"], "http://localhost:9/test/echo");
    }
}

TEST_F(Proxy, NoProxyHostsConnectDirectly)
{
    platform::set_env("HTTP_PROXY", origin());
    platform::set_env("NO_PROXY", "localhost");
    auto r = http_get("http://localhost:9/test/echo", std::nullopt, 5s);
    ASSERT_FALSE(r);  // nothing listens on port 9
    EXPECT_EQ(r.error().kind, ErrorKind::Connection);
}

}  // namespace
}  // namespace halvex
