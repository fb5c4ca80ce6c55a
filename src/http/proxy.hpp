#pragma once
// Proxy settings from the environment, read by us and handed to the client
// explicitly: the HTTP library alone reads only some of the variables.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace halvex::http {

struct ProxySettings {
    std::string proxy;  // empty: connect directly
    std::string no_proxy;  // hosts that bypass the proxy, as NO_PROXY lists them
    bool operator==(const ProxySettings&) const = default;
};

using EnvLookup = std::function<std::optional<std::string>(std::string_view)>;

// For a URL of this scheme: HTTPS_PROXY (https) or HTTP_PROXY (http), else
// ALL_PROXY; and NO_PROXY. Each variable is read in upper case, then in lower
// case; an empty value counts as unset.
ProxySettings proxy_settings(std::string_view scheme, const EnvLookup& env);
ProxySettings proxy_settings_from_environment(std::string_view scheme);

}  // namespace halvex::http
