/*
 * Signs in through the browser when the website offers it and by device code otherwise. The
 * browser road opens a loopback listener, makes a PKCE pair and a state, has the website register
 * the request or builds the URL locally, then waits for the callback and trades its code for a
 * token. The redirect address, state and verifier belong to one attempt and must stay the same
 * through all its steps. Both roads end by saving the token unless the user has cancelled.
 */
#include "sign_in/browser_sign_in.hpp"

#include "crypto/sha256.hpp"
#include "platform/detached_thread.hpp"
#include "platform/random.hpp"
#include "platform/socket.hpp"
#include "platform/system.hpp"
#include "sign_in/saved_sign_in.hpp"
#include "text/base64.hpp"
#include "url/url.hpp"
#include "website/json_requests.hpp"
#include "website/website_origin.hpp"
#include "website/website_requests.hpp"

#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>

namespace halvex {
namespace {

// Holds the registration thread's one message; the thread keeps it alive
// when the waiting side has given up.
class RegistrationChannel {
public:
    // The first message wins; a later one is dropped while that one is still waiting to be taken.
    void send(Result<JsonReply> message)
    {
        std::lock_guard lock(mutex_);
        if (!message_) message_ = std::move(message);
    }
    std::optional<Result<JsonReply>> try_take()
    {
        std::lock_guard lock(mutex_);
        auto taken = std::move(message_);
        // A moved-from optional still counts as holding a value. Without the reset a second take
        // would return an emptied message, and send would refuse a new one.
        message_.reset();
        return taken;
    }

private:
    std::mutex mutex_;
    std::optional<Result<JsonReply>> message_;
};

// Takes its arguments by value because the thread may outlive the caller, whose request holds only
// string views.
void post_authorize_registration(std::string origin, nlohmann::json body, std::shared_ptr<RegistrationChannel> channel)
{
    channel->send(post_json(origin, "/api/auth/updater/authorize/register", body, std::chrono::seconds(5)));
}

// The checked URL in the parser's form, when the answer names one on our website.
std::optional<std::string> registered_url(const Result<JsonReply>& message, std::string_view origin)
{
    // A failed request, another status or an unusable body all give none, which sends the caller
    // to the locally built URL instead of ending the sign-in.
    if (!message || message->status != 200 || !message->value.is_object()) return std::nullopt;
    auto it = message->value.find("authorize_url");
    if (it == message->value.end() || !it->is_string()) return std::nullopt;
    const auto& text = it->get_ref<const std::string&>();
    if (!same_origin(text, origin)) return std::nullopt;
    return parse_url(text)->serialize();
}

AppError listen_failed(IoError why)
{
    return AppError::with_context(
        ErrorKind::SignIn, "Could not listen for the browser on this computer", std::move(why));
}

Result<void> sign_in_with_device_code(const Services& services, DeviceCodeNotifier& notifier, CancelToken& cancel)
{
    const auto& config = services.config;
    DeviceCodePrompt prompt
        = TRY(request_device_code({ .origin = config.origin, .client_id = config.client_id, .scope = sign_in_scope }));
    const std::string& page_text
        = prompt.verification_uri_complete.empty() ? prompt.verification_uri : prompt.verification_uri_complete;
    // The page is checked before the code is shown, so a refused page ends the sign-in without
    // giving the user a code to enter.
    std::string page = TRY(check_verification_page(page_text, config.origin));
    notifier.show_device_code(prompt);
    (void)services.url_opener->open_url(page);
    // The views in poll point into config and prompt, which both outlive the polling.
    const DeviceTokenPoll poll { .origin = config.origin,
        .client_id = config.client_id,
        .device_code = prompt.device_code,
        .interval = prompt.interval,
        .deadline = device_code_deadline(prompt.expires_in) };
    TokenResponse token = TRY(poll_device_token(poll, cancel));
    return remember_sign_in_unless_cancelled(services, token, cancel);
}

}  // namespace

std::string random_base64url(std::size_t byte_count)
{
    // Unpadded base64url gives four characters for every three bytes, rounded up: 32 bytes become
    // 43 characters and 16 become 22.
    return base64url_encode_unpadded(platform::random_bytes(byte_count));
}

std::string pkce_challenge(std::string_view verifier)
{
    crypto::Sha256Digest digest = crypto::sha256(verifier);
    // Encodes the 32 raw digest bytes, not their hex form, so the challenge is 43 characters long
    // as well.
    return base64url_encode_unpadded(std::string_view(reinterpret_cast<const char*>(digest.data()), digest.size()));
}

PkcePair make_pkce_pair()
{
    PkcePair pair;
    pair.verifier = random_base64url(32);
    pair.challenge = pkce_challenge(pair.verifier);
    return pair;
}

bool browser_sign_in_offered(std::string_view origin)
{
    auto answer = http_get(std::string(origin) + "/api/auth/updater/authorize", std::nullopt, std::chrono::seconds(8));
    // A request that fails or times out also counts as not offered, so the sign-in moves on to the
    // device code.
    return answer && answer->status == 400;
}

Result<std::string> callback_redirect_address(IoResult<std::uint16_t> port)
{
    if (!port) return std::unexpected(listen_failed(std::move(port).error()));
    // With no port to give the website the browser could never come back.
    if (*port == 0)
        return std::unexpected(listen_failed(io_error(IoErrorKind::Other, "the system gave the listener no port")));
    return "http://127.0.0.1:" + std::to_string(*port) + "/callback";
}

// Runs the request on a detached thread so that a cancel is noticed while the network call is
// still blocking. A thread that cannot start, an answer that is no use and patience running out
// all give none.
Result<std::optional<std::string>> register_authorize_request(
    const AuthorizeRequest& request, CancelToken& cancel, std::chrono::nanoseconds patience)
{
    if (!cancel.wait_unless_cancelled(std::chrono::nanoseconds { 0 })) return std::unexpected(sign_in_cancelled());
    nlohmann::json body = { { "client_id", request.client_id }, { "code_challenge", request.challenge },
        { "code_challenge_method", "S256" }, { "redirect_uri", request.redirect }, { "scope", request.scope },
        { "state", request.state } };
    // Shared ownership lets the thread deliver its answer even after this function has returned.
    auto channel = std::make_shared<RegistrationChannel>();
    if (!start_detached_thread([origin = std::string(request.origin), body = std::move(body), channel]() mutable {
            post_authorize_registration(std::move(origin), std::move(body), std::move(channel));
        }))
        return std::optional<std::string>();
    const std::int64_t start = platform::monotonic_ns();
    for (;;) {
        // The channel is looked at before the clock, so an answer that came during the last wait
        // is still used.
        if (auto message = channel->try_take()) return registered_url(*message, request.origin);
        std::int64_t elapsed = platform::monotonic_ns() - start;
        if (elapsed >= patience.count()) return std::optional<std::string>();
        // Asks for no more than the time left: with 5 s of patience and 4.98 s gone it asks for 20
        // ms, not 50. The check above keeps the wait above zero, as a zero wait would not sleep.
        auto wait = std::min<std::chrono::nanoseconds>(50ms, patience - std::chrono::nanoseconds(elapsed));
        if (!cancel.wait_unless_cancelled(wait)) return std::unexpected(sign_in_cancelled());
    }
}

Result<std::string> build_authorize_url(const AuthorizeRequest& request)
{
    auto url = parse_url(std::string(request.origin) + "/api/auth/updater/authorize");
    if (!url) return std::unexpected(AppError::sign_in("invalid_uri", "The website address is not valid."));
    // Pairs already in the query are kept and the new ones added after them.
    auto pairs = url->query ? form_urlencoded_parse(*url->query) : std::vector<FormPair> {};
    pairs.push_back({ "client_id", std::string(request.client_id) });
    pairs.push_back({ "scope", std::string(request.scope) });
    pairs.push_back({ "redirect_uri", std::string(request.redirect) });
    pairs.push_back({ "state", std::string(request.state) });
    pairs.push_back({ "code_challenge", std::string(request.challenge) });
    pairs.push_back({ "code_challenge_method", "S256" });
    url->query = form_urlencoded_serialize(pairs);
    return url->serialize();
}

Result<TokenResponse> exchange_authorization_code(const CodeExchange& exchange)
{
    nlohmann::json body
        = { { "client_id", exchange.client_id }, { "code", exchange.code }, { "code_verifier", exchange.verifier },
              { "grant_type", "authorization_code" }, { "redirect_uri", exchange.redirect } };
    JsonReply reply = TRY(post_json(exchange.origin, "/api/auth/updater/token", body, std::chrono::seconds(20)));
    // The body decides, not the status: an answer without a usable token is a failure, with
    // "invalid_grant" when it names no error.
    if (auto token = parse_token_response(reply.value)) return *token;
    return std::unexpected(AppError::sign_in(answer_error(reply.value).value_or("invalid_grant"),
        error_description_or(reply.value, "The website did not accept the sign in.")));
}

Result<void> sign_in_via_website(
    const Services& services, DeviceCodeNotifier& notifier, CancelToken& cancel, WebsiteSignInTimes times)
{
    const auto& config = services.config;
    if (!browser_sign_in_offered(config.origin)) return sign_in_with_device_code(services, notifier, cancel);

    // The listener comes first because its port is part of the redirect address, and it must be
    // open before the browser can be sent back to it.
    auto listener = platform::listen_loopback();
    if (!listener) return std::unexpected(listen_failed(std::move(listener).error()));
    auto port = listener->local_port();
    // Returns on a failed or zero port, so reading *port further down is valid.
    std::string redirect = TRY(callback_redirect_address(port));
    PkcePair pkce = make_pkce_pair();
    // The callback wait is given this same value, which ties the browser's return to this attempt.
    std::string state = random_base64url(16);

    const AuthorizeRequest request { .origin = config.origin,
        .client_id = config.client_id,
        .scope = sign_in_scope,
        .redirect = redirect,
        .state = state,
        .challenge = pkce.challenge };
    auto registered = TRY(register_authorize_request(request, cancel, times.registration_wait));
    if (!registered) registered = TRY(build_authorize_url(request));
    std::string authorize_url = std::move(*registered);
    // A cancel that came during registration is caught here, before a browser window opens.
    if (!cancel.wait_unless_cancelled(std::chrono::nanoseconds { 0 })) return std::unexpected(sign_in_cancelled());
    (void)services.url_opener->open_url(authorize_url);
    std::string code = TRY(wait_for_browser_callback(*listener, *port, state, times.callback, cancel));
    // Sends the verifier itself for the first time; until now the website has seen only its hash.
    TokenResponse token = TRY(exchange_authorization_code({ .origin = config.origin,
        .client_id = config.client_id,
        .code = code,
        .verifier = pkce.verifier,
        .redirect = redirect }));
    return remember_sign_in_unless_cancelled(services, token, cancel);
}

}  // namespace halvex
