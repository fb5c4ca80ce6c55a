// The manifest request in front of the pure verification.

#include "base/try.hpp"
#include "manifest/manifest.hpp"
#include "website/website_requests.hpp"

#include <chrono>

namespace halvex {

Result<VerifiedManifest> fetch_verified_manifest(std::string_view origin, std::string_view access_token,
    std::string_view key_pem, std::string_view source_check, ManifestChannel channel,
    std::optional<std::string_view> device_id)
{
    // Refused before anything is sent.
    TRY(check_source_check(source_check));
    while (origin.ends_with('/'))
        origin.remove_suffix(1);

    auto response = http_get(manifest_request_url(origin, channel, source_check), access_token,
        std::chrono::seconds(manifest_time_limit_seconds));
    if (!response) return std::unexpected(manifest_request_error(std::move(response.error())));
    TRY(check_manifest_status(response->status));
    // Its failure stays a connection error: the website's answer was unreadable.
    std::string body = TRY(read_body_capped(response->body, manifest_body_cap));
    return verify_manifest_body(body, key_pem, device_id, origin, unix_millis_now());
}

}  // namespace halvex
