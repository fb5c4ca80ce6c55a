/*
 * Asks the website for a device code, checks the page the user is to visit, and polls until a
 * token, a refusal, a cancel or the deadline. The prompt from request_device_code supplies the
 * code and interval for poll_device_token, and its lifetime goes through device_code_deadline
 * first. Website errors become sign-in errors that carry the website's own error code when it
 * gives one.
 */
#include "sign_in/device_code.hpp"

#include "platform/system.hpp"
#include "url/url.hpp"
#include "website/json_requests.hpp"
#include "website/website_origin.hpp"
#include "website/website_requests.hpp"

#include <nlohmann/json.hpp>

namespace halvex {
namespace {

std::string string_or_empty(const nlohmann::json& answer, const char* key)
{
    auto it = answer.find(key);
    return it != answer.end() && it->is_string() ? it->get<std::string>() : std::string();
}

std::optional<std::uint64_t> unsigned_member(const nlohmann::json& answer, const char* key)
{
    auto it = answer.find(key);
    // Accepts only a non-negative JSON integer; -5, 5.0 and "5" count as absent, so the caller's
    // default applies.
    if (it == answer.end() || !it->is_number_unsigned()) return std::nullopt;
    return it->get<std::uint64_t>();
}

AppError unexpected_page()
{
    return AppError::sign_in("invalid_uri", "Refusing to open an unexpected verification page.");
}

}  // namespace

Result<DeviceCodePrompt> request_device_code(const DeviceCodeRequest& request)
{
    nlohmann::json body = { { "client_id", request.client_id }, { "scope", request.scope } };
    JsonReply reply = TRY(post_auth_json(request.origin, "/api/auth/device/code", body));
    const auto& answer = reply.value;
    if (reply.status == 200 && answer.is_object()) {
        auto code = answer.find("device_code");
        // Only device_code is required, since polling cannot work without it; the other members
        // fall back to empty texts or defaults.
        if (code != answer.end() && code->is_string() && !code->get_ref<const std::string&>().empty()) {
            DeviceCodePrompt prompt;
            prompt.device_code = code->get<std::string>();
            prompt.user_code = string_or_empty(answer, "user_code");
            prompt.verification_uri = string_or_empty(answer, "verification_uri");
            prompt.verification_uri_complete = string_or_empty(answer, "verification_uri_complete");
            prompt.expires_in = unsigned_member(answer, "expires_in").value_or(600);
            // The interval never drops below 5 seconds: an answer of 2 becomes 5, while 8 stays 8.
            prompt.interval = std::max<std::uint64_t>(unsigned_member(answer, "interval").value_or(5), 5);
            return prompt;
        }
    }
    // The HTTP status serves as the error code unless the body names one.
    std::string code = std::to_string(reply.status);
    if (answer.is_object())
        if (auto error = answer.find("error"); error != answer.end() && error->is_string())
            code = error->get<std::string>();
    return std::unexpected(AppError::sign_in(code, error_description_or(answer, "Device code request failed")));
}

Result<std::string> check_verification_page(std::string_view page, std::string_view origin)
{
    auto url = parse_url(page);
    if (!url) return std::unexpected(unexpected_page());
    if (!same_origin(page, origin) || url->has_credentials())
        return std::unexpected(
            AppError::sign_in("invalid_uri", "Refusing to open a verification page outside the configured website."));
    constexpr std::string_view fragment = "account/device";
    // Takes "account/device" alone or with a non-empty query: "account/device?x" passes, but
    // "account/device?" and "account/devices" do not.
    bool fragment_ok = url->fragment
        && (*url->fragment == fragment
            || (url->fragment->starts_with("account/device?") && url->fragment->size() > fragment.size() + 1));
    if (!fragment_ok || url->path_text() != "/") return std::unexpected(unexpected_page());
    // The parser's form is what was checked, so that is what the browser gets.
    return url->serialize();
}

std::chrono::nanoseconds device_code_deadline(std::uint64_t expires_in)
{
    // Stops 10 seconds before the code expires, but never allows less than 30: 600 gives 590, 41
    // gives 31, and 40 or less gives 30. Subtracting only above 40 also keeps the unsigned value
    // from wrapping.
    std::uint64_t seconds = expires_in > 40 ? expires_in - 10 : 30;
    return seconds_as_wait(std::max<std::uint64_t>(seconds, 30));
}

Result<TokenResponse> poll_device_token(const DeviceTokenPoll& poll, CancelToken& cancel)
{
    const std::int64_t start = platform::monotonic_ns();
    if (!cancel.wait_unless_cancelled(std::chrono::nanoseconds { 0 })) return std::unexpected(sign_in_cancelled());
    std::uint64_t current = poll.interval;
    nlohmann::json body = { { "client_id", poll.client_id }, { "device_code", poll.device_code },
        { "grant_type", "urn:ietf:params:oauth:grant-type:device_code" } };
    for (;;) {
        // Checked before each request, so when a wait runs past the deadline no further request is
        // sent.
        if (platform::monotonic_ns() - start >= poll.deadline.count())
            return std::unexpected(AppError::sign_in("expired_token", "Device code expired. Request a fresh code."));
        // A request that fails outright ends the polling; only an answer from the website can keep
        // it going.
        JsonReply reply = TRY(post_auth_json(poll.origin, "/api/auth/updater/token", body));
        // Comes before the reply is read, so a token that arrives after a cancel is dropped.
        if (!cancel.wait_unless_cancelled(std::chrono::nanoseconds { 0 })) return std::unexpected(sign_in_cancelled());
        if (auto token = parse_token_response(reply.value)) return *token;
        auto error = answer_error(reply.value);
        if (error == "slow_down") {
            // The longer interval holds for the rest of the polling: two slow_down answers take it
            // from 5 to 15 seconds. The addition stops at the maximum instead of wrapping round to
            // a tiny wait.
            current = current > UINT64_MAX - 5 ? UINT64_MAX : current + 5;
        } else if (error == "access_denied" || error == "expired_token") {
            // Reached only when error holds one of these two texts, so reading it is valid. An
            // answer with no error at all compares unequal to "authorization_pending" and ends in
            // the branch below.
            return std::unexpected(AppError::sign_in(*error, error_description_or(reply.value, *error)));
        } else if (error != "authorization_pending") {
            return std::unexpected(AppError::sign_in(
                error.value_or("invalid_grant"), error_description_or(reply.value, "Authorization failed")));
        }
        if (!cancel.wait_unless_cancelled(seconds_as_wait(current))) return std::unexpected(sign_in_cancelled());
        // A token that looks for the cancel only before each sleep step can miss one made during
        // the last step; this test catches it before another request goes out.
        if (!cancel.wait_unless_cancelled(std::chrono::nanoseconds { 0 })) return std::unexpected(sign_in_cancelled());
    }
}

}  // namespace halvex
