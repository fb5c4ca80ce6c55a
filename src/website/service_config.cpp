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

Result<ServiceConfig> service_config_new(ServiceConfigValues values)
{
    std::string& origin = values.origin;
    while (!origin.empty() && origin.back() == '/')
        origin.pop_back();
    TRY(check_website_origin(origin));
    return ServiceConfig { .origin = std::move(origin),
        .client_id = std::move(values.client_id),
        .manifest_key_pem = std::move(values.manifest_key_pem),
        .manifest_key_id = std::move(values.manifest_key_id),
        .source_check = "removed" };
}

Result<ServiceConfig> builtin_service_config()
{
    return service_config_new({ .origin = builtin_website_origin(),
        .client_id = builtin_client_id,
        .manifest_key_pem = builtin_manifest_key_pem(),
        .manifest_key_id = builtin_manifest_key_id });
}

}  // namespace halvex
