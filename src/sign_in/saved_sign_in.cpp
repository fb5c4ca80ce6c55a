#include "sign_in/saved_sign_in.hpp"

#include "manifest/manifest.hpp"
#include "platform/system.hpp"

#include <limits>

namespace halvex {
namespace {

SavedSignInStore& store(const Services& services)
{
    return *services.sign_in_store;
}

Result<std::optional<SavedSignIn>> load(const Services& services)
{
    return store(services).load_sign_in(main_entry, expiry_entry, device_entry);
}

AppError expired_sign_in()
{
    return AppError::catalog("unauthorized", "Your sign-in expired. Sign in again.");
}

Result<VerifiedManifest> fetch_manifest(const Services& services, std::string_view token, ManifestChannel channel,
    const std::optional<std::string>& device_id)
{
    const ServiceConfig& c = services.config;
    std::optional<std::string_view> device;
    if (device_id) device = *device_id;
    return fetch_verified_manifest({ .origin = c.origin,
        .access_token = token,
        .key_pem = c.manifest_key_pem,
        .source_check = c.source_check,
        .channel = channel,
        .device_id = device });
}

}  // namespace

std::int64_t sign_in_clock_ms()
{
    return std::max<std::int64_t>(platform::unix_time_ms(), 0);
}

// No expiry means never expired; the expiry moment itself already counts as expired.
bool sign_in_expired(std::optional<std::int64_t> expiry_ms, std::int64_t now_ms)
{
    return expiry_ms && now_ms >= *expiry_ms;
}

std::int64_t sign_in_expiry_after(std::int64_t now_ms, std::uint64_t expires_in_seconds)
{
    constexpr auto u64_max = std::numeric_limits<std::uint64_t>::max();
    constexpr auto i64_max = std::numeric_limits<std::int64_t>::max();
    std::uint64_t lifetime = expires_in_seconds > u64_max / 1000 ? u64_max : expires_in_seconds * 1000;
    // For 3600 s a tenth is 360000 ms, so the margin is capped at 60000 and 3540000 ms remain. For
    // 300 s the margin is 30000 and 270000 ms remain.
    std::uint64_t margin = std::min<std::uint64_t>(lifetime / 10, 60000);
    std::uint64_t remaining = lifetime - margin;
    // now is never negative here; the sum saturates at the largest signed value.
    std::uint64_t base = static_cast<std::uint64_t>(std::max<std::int64_t>(now_ms, 0));
    // Compares by subtraction because the sum could pass the signed range; base never exceeds
    // i64_max, so the subtraction cannot wrap.
    if (remaining > static_cast<std::uint64_t>(i64_max) - base) return i64_max;
    return static_cast<std::int64_t>(base + remaining);
}

Result<std::string> load_access_token(const Services& services)
{
    auto loaded = load(services);
    // A store failure and an absent sign-in give the same error.
    if (!loaded || !*loaded) return std::unexpected(AppError::catalog("Sign in first."));
    if (forget_expired_sign_in(services, (*loaded)->expiry_ms)) return std::unexpected(expired_sign_in());
    return (*loaded)->token;
}

bool has_valid_sign_in(const Services& services)
{
    auto loaded = load(services);
    if (!loaded || !*loaded) return false;
    return !forget_expired_sign_in(services, (*loaded)->expiry_ms);
}

bool forget_expired_sign_in(const Services& services, std::optional<std::int64_t> expiry_ms)
{
    if (!sign_in_expired(expiry_ms, sign_in_clock_ms())) return false;
    (void)forget_saved_sign_in(store(services));
    return true;
}

Result<void> forget_saved_sign_in(SavedSignInStore& sign_in_store)
{
    return sign_in_store.clear_sign_in(main_entry, expiry_entry, device_entry);
}

Result<void> remember_sign_in(const Services& services, const TokenResponse& answer)
{
    SavedSignIn record;
    if (answer.expires_in) record.expiry_ms = sign_in_expiry_after(sign_in_clock_ms(), *answer.expires_in);
    record.token = answer.access_token;
    record.device_id = answer.device_id;
    return store(services).store_sign_in(main_entry, record);
}

Result<void> remember_sign_in_unless_cancelled(
    const Services& services, const TokenResponse& answer, CancelToken& cancel)
{
    // A zero wait only asks whether a cancel has come; a cancel after this line no longer stops
    // the save.
    if (!cancel.wait_unless_cancelled(std::chrono::nanoseconds { 0 })) return std::unexpected(sign_in_cancelled());
    return remember_sign_in(services, answer);
}

Result<VerifiedManifest> fetch_manifest_signed_in(const Services& services, ManifestChannel channel)
{
    std::string token = TRY(load_access_token(services));
    std::optional<std::string> device;
    // The token is loaded first, so expiry is settled by now. If this second load fails, the
    // request goes on without a device id.
    if (auto again = load(services); again && *again) device = (*again)->device_id;
    return fetch_manifest(services, token, channel, device);
}

Result<VerifiedManifest> fetch_manifest_from_entry(const Services& services)
{
    auto text = store(services).read_entry(main_entry);
    if (!text) return std::unexpected(expired_sign_in());
    // Accepts just the JSON form; an older bare token fails to parse and is reported as expired.
    auto record = parse_saved_sign_in(*text);
    if (!record || sign_in_expired(record->expiry_ms, sign_in_clock_ms())) return std::unexpected(expired_sign_in());
    return fetch_manifest(services, record->token, ManifestChannel::All, record->device_id);
}

}  // namespace halvex
