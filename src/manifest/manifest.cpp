/*
 * Turns the text of a manifest response into checked releases, and supplies the URL, status check
 * and errors for the request before it. In verify_manifest_body the outer JSON is parsed,
 * verify_manifest_envelope proves the signature under the pinned key, and only then is the payload
 * decoded, parsed and passed to the device and payload checks. The first failure ends the run with
 * an error of the catalog kind. No state is kept between calls, and verification gets the clock as
 * an argument.
 */
#include "manifest/manifest.hpp"

#include "crypto/pem.hpp"
#include "platform/system.hpp"
#include "text/base64.hpp"
#include "text/json.hpp"

#include <nlohmann/json.hpp>

namespace halvex {
namespace {

using nlohmann::json;

bool is_nonempty_string(const json& object, const char* key)
{
    auto it = object.find(key);
    return it != object.end() && it->is_string() && !it->get_ref<const std::string&>().empty();
}

// decode_base64url into text: the payload goes on to the JSON reader as it is.
Result<std::string> decode_base64url_text(std::string_view text)
{
    // The decoder takes unpadded text, so "QQ==" and "QQ" give the same byte.
    while (text.ends_with('='))
        text.remove_suffix(1);
    auto bytes = base64url_decode_unpadded(text);
    if (!bytes)
        return std::unexpected(AppError::with_context(ErrorKind::Catalog, "Invalid base64url field", bytes.error()));
    return std::move(*bytes);
}

}  // namespace

std::string_view manifest_channel_word(ManifestChannel channel)
{
    switch (channel) {
    case ManifestChannel::Stable:
        return "stable";
    case ManifestChannel::Alpha:
        return "alpha";
    case ManifestChannel::Beta:
        return "beta";
    case ManifestChannel::All:
        // All shares the last return with values outside the enumeration.
        break;
    }
    return "all";
}

Result<void> check_source_check(std::string_view source_check)
{
    if (source_check == "initial" || source_check == "removed") return {};
    return std::unexpected(AppError::catalog("source_check must be initial or removed."));
}

// The source check goes into the query unescaped, so it must have passed check_source_check first;
// the two words allowed there need no escaping.
std::string manifest_request_url(std::string_view origin, ManifestChannel channel, std::string_view source_check)
{
    while (origin.ends_with('/'))
        origin.remove_suffix(1);
    return std::string(origin) + "/api/updater/manifest?channel=" + std::string(manifest_channel_word(channel))
        + "&sourceCheck=" + std::string(source_check);
}

AppError manifest_request_error(AppError request_error)
{
    return std::move(request_error).reported_as(ErrorKind::Catalog);
}

// Only 401 carries a code besides its message, so a caller can tell an ended sign-in from the
// other refusals. Other success statuses such as 204 fail too.
Result<void> check_manifest_status(std::uint16_t status)
{
    if (status == 200) return {};
    if (status == 401)
        return std::unexpected(
            AppError::catalog("unauthorized", "Your sign-in expired or was revoked. Sign in again."));
    if (status == 403)
        return std::unexpected(AppError::catalog("This account is not allowed to use the Manager right now."));
    return std::unexpected(AppError::catalog("Manifest fetch failed (HTTP " + std::to_string(status) + ")."));
}

Result<VerifiedManifest> verify_manifest_body(std::string_view body, std::string_view key_pem,
    std::optional<std::string_view> device_id, std::string_view origin, std::int64_t now_ms)
{
    auto envelope = parse_json(body);
    if (!envelope) return std::unexpected(manifest_body_error(envelope.error().message));
    json payload = TRY(verify_manifest_envelope(*envelope, key_pem));
    *envelope = json();  // the payload text is no longer needed
    // Checked before age and releases, so a manifest for another sign-in is reported as that even
    // when it is also too old.
    TRY(check_manifest_device(payload, device_id));
    return read_manifest_payload(std::move(payload), origin, now_ms);
}

Result<json> verify_manifest_envelope(const json& envelope, std::string_view key_pem)
{
    // value() throws on JSON that is not an object, hence the order; a missing algorithm becomes
    // null and fails the comparison.
    if (!envelope.is_object() || envelope.value("algorithm", json()) != "Ed25519")
        return std::unexpected(AppError::catalog("Manifest algorithm is not Ed25519."));
    if (!is_nonempty_string(envelope, "payload") || !is_nonempty_string(envelope, "signature"))
        return std::unexpected(AppError::catalog("Manifest envelope is missing payload or signature."));
    // Both are references into the envelope, which must stay unchanged until the payload has been
    // decoded.
    const auto& payload_text = envelope["payload"].get_ref<const std::string&>();
    const auto& signature_text = envelope["signature"].get_ref<const std::string&>();

    crypto::Ed25519PublicKey key = TRY(parse_pinned_key(key_pem));
    crypto::Bytes signature = TRY(decode_base64url(signature_text));
    // The fixed span below covers 64 bytes whatever the vector holds, so any other length must be
    // turned away first.
    if (signature.size() != crypto::ed25519_signature_size) return std::unexpected(manifest_signature_error());
    // The signature covers the payload text as it travelled, not its decoding.
    if (!crypto::ed25519_verify_strict(key, std::span<const std::uint8_t, 64>(signature.data(), 64), payload_text))
        return std::unexpected(manifest_signature_error());

    std::string payload_bytes = TRY(decode_base64url_text(payload_text));
    auto payload = parse_json(payload_bytes);
    if (!payload) return std::unexpected(manifest_payload_error(payload.error().message));
    return std::move(*payload);
}

// Goes from PEM text to DER and from DER to the Ed25519 key; a failure of either step is reported
// under the same context.
Result<crypto::Ed25519PublicKey> parse_pinned_key(std::string_view pem)
{
    constexpr std::string_view refused = "Pinned public key unparseable or not Ed25519";
    auto der = TRY(AppError::with_context(ErrorKind::Catalog, refused, crypto::decode_pem(pem, "PUBLIC KEY")));
    return AppError::with_context(ErrorKind::Catalog, refused, crypto::read_ed25519_spki(der));
}

Result<crypto::Bytes> decode_base64url(std::string_view text)
{
    std::string bytes = TRY(decode_base64url_text(text));
    return crypto::Bytes(bytes.begin(), bytes.end());
}

std::int64_t unix_millis_now()
{
    return std::max<std::int64_t>(0, platform::unix_time_ms());
}

AppError manifest_body_error(std::string_view description)
{
    return AppError::catalog("Manifest fetch failed: " + std::string(description));
}

AppError manifest_signature_error()
{
    return AppError::catalog("Manifest signature verification failed with the pinned key.");
}

AppError manifest_payload_error(std::string_view description)
{
    return AppError::catalog("Manifest payload is not valid JSON: " + std::string(description));
}

}  // namespace halvex
