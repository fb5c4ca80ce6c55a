/*
 * Picks the proxy and the bypass list for one URL scheme by asking a lookup function for variables
 * in a fixed order. Since the lookup is a parameter, the same order can run over the real
 * environment or over a substitute.
 */
#include "http/proxy.hpp"

#include "platform/system.hpp"

namespace halvex::http {
namespace {

std::string first_set(const EnvLookup& env, std::initializer_list<std::string_view> names)
{
    for (auto name : names) {
        auto value = env(name);
        if (value && !value->empty()) return *value;
    }
    return {};
}

}  // namespace

ProxySettings proxy_settings(std::string_view scheme, const EnvLookup& env)
{
    ProxySettings settings;
    if (scheme == "https")
        settings.proxy = first_set(env, { "HTTPS_PROXY", "https_proxy" });
    else if (scheme == "http")
        settings.proxy = first_set(env, { "HTTP_PROXY", "http_proxy" });
    // A scheme other than http and https, "ftp" for example, has only these two names to draw on.
    if (settings.proxy.empty()) settings.proxy = first_set(env, { "ALL_PROXY", "all_proxy" });
    settings.no_proxy = first_set(env, { "NO_PROXY", "no_proxy" });
    return settings;
}

ProxySettings proxy_settings_from_environment(std::string_view scheme)
{
    return proxy_settings(scheme, [](std::string_view name) { return platform::get_env(name); });
}

}  // namespace halvex::http
