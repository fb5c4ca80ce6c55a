#pragma once
// The saved sign-in as the requests use it: the token, its expiry, and
// saving a fresh sign-in.

#include "base/error.hpp"
#include "manifest/release.hpp"
#include "services/services.hpp"
#include "sign_in/cancel_token.hpp"
#include "sign_in/token_response.hpp"

#include <cstdint>
#include <optional>
#include <string>

namespace halvex {

// Now in Unix ms; a clock before 1970 counts as 0.
std::int64_t sign_in_clock_ms();
bool sign_in_expired(std::optional<std::int64_t> expiry_ms, std::int64_t now_ms);
// now + lifetime - min(lifetime / 10, 60 s), saturating.
std::int64_t sign_in_expiry_after(std::int64_t now_ms, std::uint64_t expires_in_seconds);

// Kind 4: "Sign in first." (empty code) or "unauthorized" when expired.
Result<std::string> load_access_token(const Services& services);
bool has_valid_sign_in(const Services& services);
// Deletes every entry of the saved sign-in; the first failure.
Result<void> forget_saved_sign_in(SavedSignInStore& sign_in_store);
// True when expired, after deleting the entries.
bool forget_expired_sign_in(const Services& services, std::optional<std::int64_t> expiry_ms);
Result<void> remember_sign_in(const Services& services, const TokenResponse& answer);
Result<void> remember_sign_in_unless_cancelled(
    const Services& services, const TokenResponse& answer, CancelToken& cancel);

// The verified manifest of a channel under the saved sign-in (migrating an
// older saved form, forgetting an expired one).
Result<VerifiedManifest> fetch_manifest_signed_in(const Services& services, ManifestChannel channel);
// The periodic check: every channel, from the saved entry as it is; nothing
// is migrated or deleted, and any unusable entry is "unauthorized".
Result<VerifiedManifest> fetch_manifest_from_entry(const Services& services);

}  // namespace halvex
