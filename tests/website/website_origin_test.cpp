#include "website/service_config.hpp"
#include "website/website_origin.hpp"

#include <gtest/gtest.h>

namespace halvex {
namespace {

const std::string https_only
    = "The Manager only talks to https origins (plain http is allowed for loopback test servers).";

TEST(OriginRule, Table)
{
    struct Case {
        std::string url;
        std::string message;  // empty: accepted
    };
    const Case cases[] = {
        { "https://www.halvex.example", "" },
        { "https://example.com:8443/path?q#f", "" },
        { "https://203.0.113.9:1/", "" },
        { "http://127.0.0.1", "" },
        { "http://127.0.0.1:1", "" },
        { "http://127.0.0.1:65535/api", "" },
        { "http://localhost:8080", "" },
        { "http://LOCALHOST:8080", "" },  // the parser lower-cases it
        { "http://[::1]:9", "" },
        { "http://127.0.0.1:5///", "" },
        { "https://www.halvex.example///", "" },
        { "http://[0:0::1]:9", "" },  // serialises as [::1]
        { "http://0x7f.1/", "" },  // serialises as 127.0.0.1
        { "http://127.0.0.2", https_only },
        { "http://127.0.0.1.example", https_only },
        { "http://localhost.", https_only },
        { "http://example.com", https_only },
        { "ftp://127.0.0.1", https_only },
        { "ws://localhost", https_only },
        { "wss://example.com", https_only },
        { "file:///etc/passwd", https_only },  // empty host
        { "foo://127.0.0.1", https_only },
        { "https://user@example.com", "Origin https://example.com is not acceptable." },
        { "https://user:secret@example.com/x", "Origin https://example.com/x is not acceptable." },
        { "https://:secret@example.com", "Origin https://example.com is not acceptable." },
        { "http://user:pw@127.0.0.1:5/", "Origin http://127.0.0.1:5/ is not acceptable." },
        { "https://a@b:c@example.com", "Origin https://example.com is not acceptable." },
        { "https:user:pw@example.com", "Origin https:example.com is not acceptable." },
        { "foo://user:pw@127.0.0.1", "Origin foo://127.0.0.1 is not acceptable." },
        { "mailto:user@example.com", "Origin mailto:user@example.com is not acceptable." },
        { "data:text/plain,hi", "Origin data:text/plain,hi is not acceptable." },
        { "https://", "Origin https:// is not acceptable." },
        { "", "Origin  is not acceptable." },
        { "/", "Origin / is not acceptable." },
        { "example.com", "Origin example.com is not acceptable." },
        { "https://exa mple.com", "Origin https://exa mple.com is not acceptable." },
        { "https://[::1", "Origin https://[::1 is not acceptable." },
        { "https://user:pw@[::1", "Origin https://[::1 is not acceptable." },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        auto result = check_website_origin(c.url);
        if (c.message.empty()) {
            EXPECT_TRUE(result) << result.error().message;
        } else {
            ASSERT_FALSE(result);
            EXPECT_EQ(result.error().message, c.message);
            EXPECT_EQ(result.error().kind, ErrorKind::Connection);
            EXPECT_EQ(result.error().code, "");
        }
    }
}

TEST(ServiceConfig, TrimsTrailingSlashesAndKeepsTheTextUnchanged)
{
    auto config = service_config_new({ .origin = "https://Example.COM:443///",
        .client_id = "halvex-updater",
        .manifest_key_pem = "pem",
        .manifest_key_id = "built-in" });
    ASSERT_TRUE(config);
    EXPECT_EQ(config->origin, "https://Example.COM:443");
    EXPECT_EQ(config->client_id, "halvex-updater");
    EXPECT_EQ(config->manifest_key_pem, "pem");
    EXPECT_EQ(config->manifest_key_id, "built-in");
    EXPECT_EQ(config->source_check, "removed");
}

TEST(ServiceConfig, RefusesWhatTheOriginRuleRefuses)
{
    auto made = [](std::string origin) {
        return service_config_new({ .origin = std::move(origin),
            .client_id = "halvex-updater",
            .manifest_key_pem = "pem",
            .manifest_key_id = "built-in" });
    };
    for (std::string origin : { "///", "", "http://example.com/", "https://u:p@example.com//" }) {
        SCOPED_TRACE(origin);
        auto config = made(origin);
        ASSERT_FALSE(config);
        EXPECT_EQ(config.error().kind, ErrorKind::Connection);
    }
    EXPECT_EQ(made("///").error().message, "Origin  is not acceptable.");
    EXPECT_EQ(made("https://u:p@example.com//").error().message, "Origin https://example.com is not acceptable.");
}

TEST(ServiceConfig, BuiltInValuesMakeAConfiguration)
{
    auto config = builtin_service_config();
    ASSERT_TRUE(config) << config.error().message;
    EXPECT_EQ(config->origin, builtin_website_origin());
    EXPECT_EQ(config->client_id, "halvex-updater");
    EXPECT_EQ(config->manifest_key_id, "built-in");
    EXPECT_EQ(config->manifest_key_pem.size(), 113u);
    EXPECT_TRUE(config->manifest_key_pem.starts_with("-----BEGIN PUBLIC KEY-----\n"));
    EXPECT_TRUE(config->manifest_key_pem.ends_with("\n-----END PUBLIC KEY-----\n"));
}

TEST(UrlOrigin, Cases)
{
    using O = std::optional<UrlOrigin>;
    EXPECT_EQ(url_origin("https://Example.com/x"), (O { { "https", "example.com", 443 } }));
    EXPECT_EQ(url_origin("http://a:8080"), (O { { "http", "a", 8080 } }));
    EXPECT_EQ(url_origin("http://a:80"), (O { { "http", "a", 80 } }));
    EXPECT_EQ(url_origin("ws://a"), (O { { "ws", "a", 80 } }));
    EXPECT_EQ(url_origin("wss://a"), (O { { "wss", "a", 443 } }));
    EXPECT_EQ(url_origin("ftp://a"), (O { { "ftp", "a", 21 } }));
    EXPECT_EQ(url_origin("http://[0::1]:5/"), (O { { "http", "[::1]", 5 } }));
    EXPECT_EQ(url_origin("http://2130706433/"), (O { { "http", "127.0.0.1", 80 } }));
    EXPECT_EQ(url_origin("foo://a:9/x"), (O { { "foo", "a", 9 } }));
    EXPECT_EQ(url_origin("foo://a/x"), std::nullopt);  // no default port
    EXPECT_EQ(url_origin("file:///x"), std::nullopt);
    EXPECT_EQ(url_origin("mailto:a@b"), std::nullopt);
    EXPECT_EQ(url_origin("not a url"), std::nullopt);
}

TEST(SameOrigin, Cases)
{
    struct Case {
        const char* a;
        const char* b;
        bool same;
    };
    const Case cases[] = {
        { "https://example.com", "https://example.com:443/releases/x.zip", true },
        { "https://EXAMPLE.com/", "https://example.com/", true },
        { "https://example.com", "http://example.com", false },
        { "https://example.com", "https://example.com:8443", false },
        { "https://example.com", "https://www.example.com", false },
        { "http://127.0.0.1:5", "http://0x7f.0.0.1:5/a", true }, { "http://[::1]:5", "http://[0:0::1]:5", true },
        { "foo://a/x", "foo://a/x", false },  // no origin
        { "foo://a:1/x", "foo://a:1/y", true }, { "https://example.com", "not a url", false },
        { "https://u:p@example.com", "https://example.com", true },  // credentials are no part of the origin
    };
    for (const auto& c : cases)
        EXPECT_EQ(same_origin(c.a, c.b), c.same) << c.a << " vs " << c.b;
}

TEST(OriginMatcher, AgreesWithParsingBothUrls)
{
    // URLs that begin with the origin's own text take a shorter road than
    // those that do not; both must give what parsing each URL gives.
    const char* origins[] = { "https://downloads.example.test", "https://DOWNLOADS.example.test:443/",
        "http://127.0.0.1:8080", "https://[::1]:9/", "foo://a:1", "file:///x", "not a url" };
    const char* urls[] = { "https://downloads.example.test/files/1.zip", "https://downloads.example.test/\t/x",
        "https://downloads.example.test/ ", "https://downloads.example.test/@evil.example/",
        "https://downloads.example.test/%zz?a#b", "https://downloads.example.test/\xff",
        "https://downloads.example.test", "https://downloads.example.test.evil.example/",
        "https://downloads.example.test:443/a", "https://downloads.example.test:444/a",
        "https://user@downloads.example.test/a", "http://127.0.0.1:8080/x", "http://127.0.0.1:8080\\x",
        "http://127.0.0.1:80801/", "https://[::1]:9/a", "https://[0::1]:9/a", "foo://a:1/b", "" };
    for (const char* origin : origins) {
        OriginMatcher matcher(origin);
        auto expected_origin = url_origin(origin);
        for (const char* url : urls) {
            auto other = url_origin(url);
            bool expected = expected_origin && other && *expected_origin == *other;
            EXPECT_EQ(matcher.matches(url), expected) << origin << " vs " << url;
        }
    }
}

}  // namespace
}  // namespace halvex
