/*
 * Checks which proxy variables win for a request's scheme, with a map in place of the process
 * environment so that no real setting can leak into a result. The scheme's own variable comes
 * before ALL_PROXY, upper case before lower case, and NO_PROXY is handed back as it was written.
 */
#include "http/proxy.hpp"

#include <gtest/gtest.h>
#include <map>

namespace halvex::http {
namespace {

ProxySettings settings(std::string_view scheme, std::map<std::string, std::string> vars)
{
    // Names are matched with their case, so "HTTP_PROXY" and "http_proxy" stay two variables even
    // on Windows, where the real environment ignores case.
    return proxy_settings(scheme, [&](std::string_view name) -> std::optional<std::string> {
        auto it = vars.find(std::string(name));
        if (it == vars.end()) return std::nullopt;
        return it->second;
    });
}

TEST(ProxySettings, PicksTheVariableOfTheScheme)
{
    std::map<std::string, std::string> vars { { "HTTP_PROXY", "http://p1:1" }, { "HTTPS_PROXY", "http://p2:2" },
        { "ALL_PROXY", "socks5://p3:3" }, { "NO_PROXY", "localhost,127.0.0.1" } };
    EXPECT_EQ(settings("http", vars), (ProxySettings { "http://p1:1", "localhost,127.0.0.1" }));
    EXPECT_EQ(settings("https", vars), (ProxySettings { "http://p2:2", "localhost,127.0.0.1" }));
    vars.erase("HTTPS_PROXY");
    EXPECT_EQ(settings("https", vars), (ProxySettings { "socks5://p3:3", "localhost,127.0.0.1" }));
    // HTTP_PROXY never serves https.
    vars.erase("ALL_PROXY");
    EXPECT_EQ(settings("https", vars), (ProxySettings { "", "localhost,127.0.0.1" }));
}

TEST(ProxySettings, UpperCaseFirstThenLowerCaseAndEmptyCountsAsUnset)
{
    EXPECT_EQ(settings("http", { { "http_proxy", "http://low:1" } }).proxy, "http://low:1");
    EXPECT_EQ(
        settings("http", { { "HTTP_PROXY", "http://up:1" }, { "http_proxy", "http://low:1" } }).proxy, "http://up:1");
    // An empty upper-case value does not switch the proxy off; the search goes on to the
    // lower-case name.
    EXPECT_EQ(settings("http", { { "HTTP_PROXY", "" }, { "http_proxy", "http://low:1" } }).proxy, "http://low:1");
    EXPECT_EQ(settings("https", { { "all_proxy", "http://all:1" } }).proxy, "http://all:1");
    EXPECT_EQ(settings("https", { { "no_proxy", "*" } }).no_proxy, "*");
    EXPECT_EQ(settings("https", {}), (ProxySettings { "", "" }));
}

}  // namespace
}  // namespace halvex::http
