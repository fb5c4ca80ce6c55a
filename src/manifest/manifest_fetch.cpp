// The manifest request in front of the pure verification.

#include "base/try.hpp"
#include "manifest/manifest.hpp"
#include "website/website_requests.hpp"

#include <chrono>

namespace halvex {

Result<VerifiedManifest> fetch_verified_manifest(const ManifestRequest& request)
{
    // Refused before anything is sent.
    TRY(check_source_check(request.source_check));
    std::string_view origin = request.origin;
    while (origin.ends_with('/'))
        origin.remove_suffix(1);

    auto response = http_get(manifest_request_url(origin, request.channel, request.source_check), request.access_token,
        std::chrono::seconds(manifest_time_limit_seconds));
    if (!response) return std::unexpected(manifest_request_error(std::move(response.error())));
    TRY(check_manifest_status(response->status));
    // Its failure stays a connection error: the website's answer was unreadable.
    std::string body = TRY(read_body_capped(response->body, manifest_body_cap));
    return verify_manifest_body(body, request.key_pem, request.device_id, origin, unix_millis_now());
}

}  // namespace halvex
