/*
 * Builds the website service configuration; the built-in values go through the same trimming and
 * origin check as values given by a caller.
 */
#include "website/service_config.hpp"

#include "build_settings.hpp"
#include "website/website_origin.hpp"

namespace halvex {

std::string builtin_website_origin()
{
    return std::string(build_settings::website_origin);
}

std::string builtin_manifest_key_pem()
{
    // PEM wants its markers on lines of their own, hence the line breaks around the key text.
    return "-----BEGIN PUBLIC KEY-----\n" + std::string(build_settings::manifest_public_key_base64)
        + "\n-----END PUBLIC KEY-----\n";
}

Result<ServiceConfig> service_config_new(
    std::string origin, std::string client_id, std::string key_pem, std::string key_id)
{
    while (!origin.empty() && origin.back() == '/')
        origin.pop_back();
    // Runs before the origin is moved from; an origin of slashes alone is empty by now and is
    // refused.
    TRY(check_website_origin(origin));
    return ServiceConfig { std::move(origin), std::move(client_id), std::move(key_pem), std::move(key_id), "removed" };
}

Result<ServiceConfig> builtin_service_config()
{
    return service_config_new(
        builtin_website_origin(), builtin_client_id, builtin_manifest_key_pem(), builtin_manifest_key_id);
}

}  // namespace halvex
