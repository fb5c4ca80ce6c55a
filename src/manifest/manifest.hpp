#pragma once
// The signed release manifest: the envelope, its Ed25519 signature under the
// pinned key, the device and age checks and the release rules. Everything
// here is pure but the fetch, which only adds the request in front of it.

#include "base/error.hpp"
#include "crypto/ed25519.hpp"
#include "crypto/pem.hpp"
#include "manifest/release.hpp"
#include "website/website_origin.hpp"

#include <cstddef>
#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace halvex {

// A body must stay below this many bytes.
inline constexpr std::size_t manifest_body_cap = 8 * 1024 * 1024;
inline constexpr int manifest_time_limit_seconds = 20;
// Accepted issue times: now - max age .. now + future slack, both ends included.
inline constexpr std::int64_t manifest_future_slack_ms = 300'000;
inline constexpr std::int64_t manifest_max_age_ms = 86'400'000;

std::string_view manifest_channel_word(ManifestChannel channel);

// One manifest request. Named fields: the origin, token, key and source
// check are all text and must not trade places.
struct ManifestRequest {
    std::string_view origin;
    std::string_view access_token;
    std::string_view key_pem;  // the pinned key
    std::string_view source_check;  // "initial" or "removed"
    ManifestChannel channel = ManifestChannel::All;
    std::optional<std::string_view> device_id;  // of the sign-in, when it has one
};

// The whole fetch: request with the token, status, capped body, then
// verification under the pinned key against the wall clock.
Result<VerifiedManifest> fetch_verified_manifest(const ManifestRequest& request);

// "initial" or "removed".
Result<void> check_source_check(std::string_view source_check);
// The manifest endpoint URL; trailing "/" of the origin removed.
std::string manifest_request_url(std::string_view origin, ManifestChannel channel, std::string_view source_check);
// A failed request keeps its message and its system cause, loses its code
// and becomes kind 4.
AppError manifest_request_error(AppError request_error);
// 200 passes; 401, 403 and every other status fail.
Result<void> check_manifest_status(std::uint16_t status);

// Everything after the body has been read: JSON, envelope, signature,
// device, payload. `origin` without trailing "/", `now_ms` the clock.
Result<VerifiedManifest> verify_manifest_body(std::string_view body, std::string_view key_pem,
    std::optional<std::string_view> device_id, std::string_view origin, std::int64_t now_ms);

Result<nlohmann::json> verify_manifest_envelope(const nlohmann::json& envelope, std::string_view key_pem);
Result<crypto::Ed25519PublicKey> parse_pinned_key(std::string_view pem);
Result<crypto::Bytes> decode_base64url(std::string_view text);
Result<void> check_manifest_device(const nlohmann::json& payload, std::optional<std::string_view> device_id);
// The releases' texts are moved out of the payload, not copied: it is read
// once and freed once.
Result<VerifiedManifest> read_manifest_payload(nlohmann::json payload, std::string_view origin, std::int64_t now_ms);
// `website` is the website's origin, parsed once for all releases. Takes the
// release's texts out of `release`.
Result<Release> next_manifest_release(nlohmann::json& release, const OriginMatcher& website);

// The key's text when it is a non-empty string, taken out of the object.
Result<std::string> required_release_string(nlohmann::json& object, std::string_view key);
// The key's string, taken out of the object, else the fallback.
std::string json_string_or_default(nlohmann::json& object, std::string_view key, std::string_view fallback);
// Exactly `length` bytes of 0-9, a-f (and "-" when allowed).
bool is_lower_hex(std::string_view text, std::size_t length, bool dashes_allowed);
// A name that is safe as one file in a folder on every system we run on.
bool is_plain_file_name(std::string_view name);

// Wall clock in whole Unix milliseconds; 0 before 1970.
std::int64_t unix_millis_now();

AppError manifest_body_error(std::string_view description);
AppError manifest_signature_error();
AppError manifest_payload_error(std::string_view description);

}  // namespace halvex
