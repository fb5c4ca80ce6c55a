#include "sign_in/password_sign_in.hpp"

#include "sign_in/saved_sign_in.hpp"
#include "website/json_requests.hpp"
#include "website/website_requests.hpp"

#include <nlohmann/json.hpp>

namespace halvex {
namespace {

std::string_view trim(std::string_view text)
{
    constexpr std::string_view space = " \t\n\r\f\v";
    auto first = text.find_first_not_of(space);
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(space) - first + 1);
}

AppError login_failure(const JsonReply& reply, bool code_sent)
{
    auto sign_in_error
        = [](std::string code, std::string message) { return AppError::sign_in(std::move(code), std::move(message)); };
    // Checked ahead of the body, so a 404 gives this answer whatever the body says.
    if (reply.status == 404)
        return sign_in_error("unsupported", "This website does not offer in-app sign in yet. Use the browser sign in.");
    const auto& answer = reply.value;
    // Stays empty unless the body is an object with a text error; the comparisons below are then
    // false and the general message is used.
    std::optional<std::string> error;
    if (answer.is_object())
        if (auto it = answer.find("error"); it != answer.end() && it->is_string()) error = it->get<std::string>();
    if (error == "mfa_required")
        return sign_in_error("mfa_required", "Enter the one-time code from your authenticator app.");
    if (error == "rate_limited")
        return sign_in_error("rate_limited", "Too many attempts. Wait a few minutes and try again.");
    if (error == "invalid_credentials")
        return sign_in_error("invalid_credentials",
            code_sent ? "The password or one-time code is not right. Wait for the next code from "
                        "your authenticator app, then try once more."
                      : "The username or password is not right.");
    std::string message = "Sign in failed.";
    if (answer.is_object())
        if (auto it = answer.find("error_description"); it != answer.end() && it->is_string())
            message = it->get<std::string>();
    // An error "locked" with the description "Account locked." keeps both; a body with neither
    // gives "failed" and "Sign in failed."
    return sign_in_error(error && !error->empty() ? *error : "failed", std::move(message));
}

}  // namespace

Result<TokenResponse> sign_in_with_password(const PasswordSignInRequest& request)
{
    std::string_view code = trim(request.one_time_code);
    nlohmann::json body = { { "client_id", request.client_id }, { "identifier", request.identifier },
        { "password", request.password }, { "scope", "updater:read" } };
    if (!code.empty()) body["code"] = code;
    JsonReply reply = TRY(post_json(request.origin, "/api/auth/updater/login", body, std::chrono::seconds(20)));
    if (auto token = parse_token_response(reply.value)) return *token;
    return std::unexpected(login_failure(reply, !code.empty()));
}

std::optional<std::string> sign_out(const Services& services)
{
    auto& store = *services.sign_in_store;
    auto loaded = store.load_sign_in(main_entry, expiry_entry, device_entry);
    bool confirmed = true;
    if (loaded && *loaded) {
        auto status = post_with_bearer(services.config.origin, "/api/updater/revoke-self", (*loaded)->token);
        confirmed = status && ((*status >= 200 && *status <= 299) || *status == 401);
    }
    if (auto cleared = forget_saved_sign_in(store); !cleared) return cleared.error().message;
    if (confirmed) return std::nullopt;
    return "Signed out here, but the website could not confirm it. The sign-in stays valid until you revoke it in "
           "your account page.";
}

}  // namespace halvex
