#pragma once
// Sign-in through the website: the browser with PKCE and a loopback
// callback when the website offers it, the device code otherwise.

#include "base/error.hpp"
#include "services/services.hpp"
#include "sign_in/cancel_token.hpp"
#include "sign_in/device_code.hpp"
#include "sign_in/loopback_http.hpp"
#include "sign_in/token_response.hpp"

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace halvex {

inline constexpr std::string_view sign_in_scope = "updater:read";

struct PkcePair {
    std::string verifier;  // 43 characters
    std::string challenge;  // base64url of SHA-256 of the verifier
};

struct WebsiteSignInTimes {
    std::chrono::nanoseconds registration_wait = 5s;
    CallbackTimes callback;
};

// The whole road; the sign-in is saved unless cancelled.
Result<void> sign_in_via_website(
    const Services& services, DeviceCodeNotifier& notifier, CancelToken& cancel, WebsiteSignInTimes times = {});

// Only a 400 to the bare authorize address means the browser flow is offered.
bool browser_sign_in_offered(std::string_view origin);
PkcePair make_pkce_pair();
// S256: the base64url of the SHA-256 of the verifier text.
std::string pkce_challenge(std::string_view verifier);
std::string random_base64url(std::size_t byte_count);

// "http://127.0.0.1:{port}/callback"; a port that could not be read back is
// a failure to listen at all.
Result<std::string> callback_redirect_address(IoResult<std::uint16_t> port);

// One attempt at the browser sign-in, as the website registers it and the
// browser opens it. Named fields: six texts that must not trade places.
struct AuthorizeRequest {
    std::string_view origin;
    std::string_view client_id;
    std::string_view scope;
    std::string_view redirect;  // the loopback callback address
    std::string_view state;
    std::string_view challenge;  // PKCE S256
};

// The URL the website registered for this attempt, or none (fall back to the
// locally built one). Only a cancel is an error.
Result<std::optional<std::string>> register_authorize_request(
    const AuthorizeRequest& request, CancelToken& cancel, std::chrono::nanoseconds patience = 5s);
Result<std::string> build_authorize_url(const AuthorizeRequest& request);

// The code the browser brought back, traded for a token.
struct CodeExchange {
    std::string_view origin;
    std::string_view client_id;
    std::string_view code;
    std::string_view verifier;  // PKCE, of the attempt's challenge
    std::string_view redirect;  // the attempt's callback address
};

Result<TokenResponse> exchange_authorization_code(const CodeExchange& exchange);

}  // namespace halvex
