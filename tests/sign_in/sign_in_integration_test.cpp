/*
 * Runs whole sign-ins and sign-outs over HTTP against the local website, with a scripted browser
 * and a store in memory. Options placed in the origin's path choose how the website misbehaves,
 * and a tag among them lets a test fetch the request the website received. The sign-in probes
 * first: a 400 answer leads to the browser road, other answers to the device-code road, and both
 * end by saving a record. Cancel tokens stand in for the user and for time, since the code both
 * sleeps and tests for a cancel through them. The remaining tests call single steps directly: code
 * exchange, polling, password login and sign-out.
 */
#include "platform/detached_thread.hpp"
#include "services/services.hpp"
#include "sign_in/browser_sign_in.hpp"
#include "sign_in/device_code.hpp"
#include "sign_in/memory_store.hpp"
#include "sign_in/password_sign_in.hpp"
#include "sign_in/saved_sign_in.hpp"
#include "sign_in/scripted_browser.hpp"
#include "support/devsite.hpp"
#include "website/website_requests.hpp"

#include <gtest/gtest.h>
#include <memory>
#include <nlohmann/json.hpp>
#include <thread>

namespace halvex {
namespace {

using namespace std::chrono_literals;
using test::CountingToken;
using test::MemoryStore;

std::string site()
{
    return test::devsite().http_origin();
}
// Builds an origin with the options as part of its path. The code under test appends its own
// endpoint paths to it, so the options travel with each request and need no reset between tests.
std::string scenario(std::string_view options)
{
    return site() + "/s/" + std::string(options);
}

// What the devsite kept of the last request of that tag and endpoint; none
// when none came.
std::optional<nlohmann::json> seen(std::string_view tag, std::string_view endpoint)
{
    auto answer = http_get(site() + "/test/seen/" + std::string(tag) + ":" + std::string(endpoint), std::nullopt, 5s);
    if (!answer || answer->status != 200) return std::nullopt;
    return nlohmann::json::parse(read_body_capped(answer->body, 1 << 20).value());
}

// Asks the website itself whether it still accepts the token. A request that fails counts as no,
// just like a refusal.
bool token_stands(std::string_view token)
{
    auto answer = http_get(site() + "/test/auth/token/" + std::string(token), std::nullopt, 5s);
    return answer && answer->status == 200;
}

// One sign-in setup: store, browser and the services built on both. The browser is made in the
// initialiser list because the constructor body hands it to services_new.
struct SignInRig {
    std::shared_ptr<MemoryStore> store = std::make_shared<MemoryStore>();
    std::shared_ptr<test::ScriptedBrowser> browser;
    std::shared_ptr<Services> services;
    SignInRig(std::string origin, bool follow = true)
        : browser(std::make_shared<test::ScriptedBrowser>(follow))
    {
        services = services_new(
            ServiceConfig { std::move(origin), "halvex-updater", "", "built-in", "removed" }, "/data", store, browser);
    }
    // Reads the entry with operator[], which adds an empty one when it is missing. A test that
    // checks for a missing entry should therefore ask the map with contains instead.
    std::optional<SavedSignIn> saved() { return parse_saved_sign_in(store->entries["device-default"]); }
};

// Keeps each prompt it is shown, so a test can read the user code afterwards or prove that no code
// was shown.
class RecordingNotifier final : public DeviceCodeNotifier {
public:
    std::vector<DeviceCodePrompt> shown;
    void show_device_code(const DeviceCodePrompt& prompt) override { shown.push_back(prompt); }
};

// --- browser road ----------------------------------------------------------

TEST(BrowserSignIn, OnlyA400ProbeOffersTheBrowser)
{
    EXPECT_TRUE(browser_sign_in_offered(site()));
    // Even a 200 doesn't count as an offer: the probe lacks what a real request needs, so an
    // endpoint that exists is expected to answer 400.
    for (const char* status : { "404", "200", "401", "500" })
        EXPECT_FALSE(browser_sign_in_offered(scenario("probe=" + std::string(status)))) << status;
    // Nothing is expected to listen on this port, so the probe fails to connect, and that must
    // read as not offered.
    EXPECT_FALSE(browser_sign_in_offered("http://127.0.0.1:1"));
}

TEST(BrowserSignIn, SignsInThroughTheRegisteredPage)
{
    SignInRig rig(scenario("tag=browser-ok"));
    RecordingNotifier notifier;
    CountingToken cancel;
    ASSERT_EQ(sign_in_via_website(*rig.services, notifier, cancel), Result<void>());
    ASSERT_EQ(rig.browser->opened.size(), 1u);
    EXPECT_NE(rig.browser->opened[0].find("request_id="), std::string::npos);
    // An empty list shows that the browser road finished by itself and did not fall over to a
    // device code.
    EXPECT_TRUE(notifier.shown.empty());
    auto saved = rig.saved();
    ASSERT_TRUE(saved);
    EXPECT_TRUE(token_stands(saved->token));
    EXPECT_TRUE(saved->device_id);
    EXPECT_TRUE(saved->expiry_ms);

    auto registered = nlohmann::json::parse(seen("browser-ok", "register")->at("body").get<std::string>());
    auto exchanged = nlohmann::json::parse(seen("browser-ok", "token")->at("body").get<std::string>());
    // The exchange has to repeat the redirect address of the registration exactly, as the OAuth
    // code flow requires.
    EXPECT_EQ(exchanged.at("redirect_uri"), registered.at("redirect_uri"));
    EXPECT_EQ(exchanged.at("grant_type"), "authorization_code");
    EXPECT_EQ(registered.at("code_challenge_method"), "S256");
    // 22 characters are what 16 bytes take in unpadded base64url, and the 43 of the verifier below
    // are what 32 bytes take. 43 is also the shortest verifier that PKCE permits.
    EXPECT_EQ(registered.at("state").get<std::string>().size(), 22u);
    EXPECT_EQ(exchanged.at("code_verifier").get<std::string>().size(), 43u);
    // Written compactly, keys in byte order.
    EXPECT_EQ(seen("browser-ok", "register")->at("body"), registered.dump());
}

TEST(BrowserSignIn, UnusableRegistrationFallsBackToTheLocalAddress)
{
    // Five ways for a registration to be of no use: a foreign address, a server error, a missing
    // string, a body that isn't JSON, and an answer that comes too late. None may fail the
    // sign-in.
    for (const char* mode : { "foreign", "500", "nostring", "nojson", "slow" }) {
        SignInRig rig(scenario(std::string("register=") + mode + ",delay=2000"));
        RecordingNotifier notifier;
        CountingToken cancel;
        WebsiteSignInTimes times;
        // Shortened so that the slow mode runs out of time before its delayed answer arrives.
        times.registration_wait = 400ms;
        ASSERT_EQ(sign_in_via_website(*rig.services, notifier, cancel, times), Result<void>()) << mode;
        ASSERT_EQ(rig.browser->opened.size(), 1u);
        const std::string& opened = rig.browser->opened[0];
        // The comparison stops right after the colon before the port, because the local listener's
        // port can differ from run to run.
        EXPECT_TRUE(opened.starts_with(scenario(std::string("register=") + mode + ",delay=2000")
            + "/api/auth/updater/authorize?client_id=halvex-updater&scope=updater%3Aread&"
              "redirect_uri=http%3A%2F%2F127.0.0.1%3A"))
            << opened;
        EXPECT_NE(opened.find("&code_challenge_method=S256"), std::string::npos);
        EXPECT_TRUE(rig.saved()) << mode;
    }
}

TEST(BrowserSignIn, LocallyBuiltAddressIsTheParsersSerialisation)
{
    auto url = build_authorize_url({ .origin = "https://shop.example",
        .client_id = "halvex updater",
        .scope = "updater:read",
        .redirect = "http://127.0.0.1:5/callback",
        .state = "s~t",
        .challenge = "c" });
    // This is form encoding and not plain percent encoding: the space becomes a plus sign and the
    // tilde becomes %7E. A different encoder would give an equivalent address that fails here.
    EXPECT_EQ(url,
        "https://shop.example/api/auth/updater/authorize?client_id=halvex+updater&scope=updater%3Aread&"
        "redirect_uri=http%3A%2F%2F127.0.0.1%3A5%2Fcallback&state=s%7Et&code_challenge=c&"
        "code_challenge_method=S256");
}

TEST(BrowserSignIn, CancelWhileWaitingForTheRegistrationOpensNothing)
{
    SignInRig rig(scenario("register=slow,delay=3000"));
    RecordingNotifier notifier;
    CountingToken cancel(3);  // two waits pass, the third sees the cancel
    auto result = sign_in_via_website(*rig.services, notifier, cancel);
    EXPECT_EQ(result, std::unexpected(sign_in_cancelled()));
    // The cancel came before any address was known, so no page may open afterwards.
    EXPECT_TRUE(rig.browser->opened.empty());
    EXPECT_EQ(cancel.waits, 3);
    // The wait for the registration is cut into steps of at most 50 ms, which bounds how long a
    // cancel can go unnoticed.
    for (auto d : cancel.durations)
        EXPECT_LE(d, 50ms);
    // The registration request goes on by itself, counted: a program closing
    // now ends at once rather than unload the TLS library under it.
    EXPECT_EQ(live_detached_threads(), 1u);
    // Gives the request up to 200 × 50 ms = 10 s to finish. Waiting here also keeps its thread
    // from being counted in a later test.
    for (int i = 0; i < 200 && live_detached_threads() > 0; ++i)
        std::this_thread::sleep_for(50ms);
    EXPECT_EQ(live_detached_threads(), 0u);
}

TEST(BrowserSignIn, CancelBeforeSavingDropsTheToken)
{
    SignInRig rig(scenario("page=auto"));
    RecordingNotifier notifier;
    // Zero waits test the flag: cancel at the last one, right before saving.
    class CancelAtSave final : public CancelToken {
    public:
        // Counts only waits of zero length. The first two pass, and from the third on each wait
        // reports a cancel. Adding or removing a zero wait in the sign-in moves the cancel to
        // another step, so this number must follow.
        int zero_waits = 0;
        bool wait_unless_cancelled(std::chrono::nanoseconds d) override
        {
            if (d == 0ns) ++zero_waits;
            return zero_waits < 3;  // registration, before the browser, before saving
        }
    } cancel;
    EXPECT_EQ(sign_in_via_website(*rig.services, notifier, cancel), std::unexpected(sign_in_cancelled()));
    // The page did open, so the cancel struck late in the sign-in; what matters is that no entry
    // was written.
    EXPECT_EQ(rig.browser->opened.size(), 1u);
    EXPECT_FALSE(rig.store->entries.contains("device-default"));
}

TEST(BrowserSignIn, ExchangeRefusals)
{
    auto refused = exchange_authorization_code({ .origin = scenario("exchange=invalid_grant"),
        .client_id = "halvex-updater",
        .code = "c",
        .verifier = "v",
        .redirect = "http://127.0.0.1:5/callback" });
    // The website sent only an error code here, so the message is the built-in one. In the next
    // case it sends a description, and that text is used instead.
    EXPECT_EQ(refused, std::unexpected(AppError::sign_in("invalid_grant", "The website did not accept the sign in.")));
    auto described = exchange_authorization_code({ .origin = scenario("exchange=bad_code:Used-up."),
        .client_id = "halvex-updater",
        .code = "c",
        .verifier = "v",
        .redirect = "http://127.0.0.1:5/callback" });
    EXPECT_EQ(described, std::unexpected(AppError::sign_in("bad_code", "Used-up.")));
    // Goes to the plain website with a code it never issued, so this refusal comes from its
    // ordinary check and not from a scripted answer.
    auto wrong_verifier = exchange_authorization_code({ .origin = site(),
        .client_id = "halvex-updater",
        .code = "no-such-code",
        .verifier = "v",
        .redirect = "http://127.0.0.1:5/callback" });
    ASSERT_FALSE(wrong_verifier);
    EXPECT_EQ(wrong_verifier.error().code, "invalid_grant");
}

// --- device-code road -------------------------------------------------------

Result<DeviceCodePrompt> device_code_at(std::string_view origin)
{
    // Requests a device code directly, without the probe, the browser or the notifier, for tests
    // that need only a prompt.
    return request_device_code({ .origin = origin, .client_id = "halvex-updater", .scope = "updater:read" });
}

// Fills in a poll for the prompt's device code. The interval is passed in rather than taken from
// the prompt, so tests can choose their own timing.
DeviceTokenPoll polling(
    std::string_view origin, const DeviceCodePrompt& prompt, std::uint64_t interval, std::chrono::nanoseconds deadline)
{
    return { .origin = origin,
        .client_id = "halvex-updater",
        .device_code = prompt.device_code,
        .interval = interval,
        .deadline = deadline };
}

TEST(DeviceSignIn, ProbeOtherThan400TakesTheDeviceRoad)
{
    // The website plays the five poll answers in order. Its interval of 2 is below the least one
    // used, so the prompt must report 5. Following pages is turned off, since the scripted answers
    // alone complete this sign-in.
    SignInRig rig(scenario("probe=404,poll=pending.slow_down.slow_down.pending.ok,interval=2"), false);
    RecordingNotifier notifier;
    CountingToken cancel;
    ASSERT_EQ(sign_in_via_website(*rig.services, notifier, cancel), Result<void>());
    ASSERT_EQ(notifier.shown.size(), 1u);
    EXPECT_EQ(notifier.shown[0].interval, 5u);
    ASSERT_EQ(rig.browser->opened.size(), 1u);
    EXPECT_EQ(rig.browser->opened[0], site() + "/#account/device?user_code=" + notifier.shown[0].user_code);
    std::vector<std::chrono::nanoseconds> sleeps;
    // Zero waits only test for a cancel, so they are left out to get the real pauses.
    for (auto d : cancel.durations)
        if (d != 0ns) sleeps.push_back(d);
    // The first request goes out without a pause, so five answers need four. Pending keeps the
    // interval at 5 s, each slow_down adds 5 s to give 10 and then 15, and the last pending stays
    // at 15.
    EXPECT_EQ(sleeps, (std::vector<std::chrono::nanoseconds> { 5s, 10s, 15s, 15s }));
    EXPECT_TRUE(rig.saved());
}

TEST(DeviceSignIn, PromptFields)
{
    auto prompt = device_code_at(scenario("interval=7,expires=15"));
    ASSERT_TRUE(prompt);
    EXPECT_EQ(prompt->interval, 7u);
    EXPECT_EQ(prompt->expires_in, 15u);
    // A code said to live 15 s is still polled for 30 s, so the deadline isn't simply the
    // lifetime.
    EXPECT_EQ(device_code_deadline(prompt->expires_in), 30s);
    auto bare = device_code_at(scenario("devcode=nouri"));
    ASSERT_TRUE(bare);
    // A reply without these fields is accepted: the lifetime falls back to 600 s and the address
    // stays empty. The empty address is refused only by the page check below.
    EXPECT_EQ(bare->expires_in, 600u);
    EXPECT_EQ(bare->verification_uri, "");
    EXPECT_EQ(check_verification_page(bare->verification_uri, site()).error().message,
        "Refusing to open an unexpected verification page.");
    // A status with a readable body becomes part of the error code, while an unreadable body gives
    // http_error.
    EXPECT_EQ(device_code_at(scenario("devcode=400")),
        std::unexpected(AppError::sign_in("status_400", "Device code request failed")));
    EXPECT_EQ(device_code_at(scenario("devcode=nojson")),
        std::unexpected(AppError::sign_in("http_error", "Device code request failed")));
}

TEST(DeviceSignIn, ForeignVerificationPageIsNotOpened)
{
    SignInRig rig(scenario("probe=404,devcode=foreign"), false);
    RecordingNotifier notifier;
    CountingToken cancel;
    auto result = sign_in_via_website(*rig.services, notifier, cancel);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().message, "Refusing to open a verification page outside the configured website.");
    EXPECT_TRUE(rig.browser->opened.empty());
    // The address is checked before anything reaches the user, so the code isn't shown either.
    EXPECT_TRUE(notifier.shown.empty());
}

TEST(DeviceSignIn, PollEndings)
{
    struct Row {
        const char* poll;
        AppError expected;
    };
    // The first row waits once and then ends, the others end at the first answer. The website's
    // description becomes the message when there is one. Without one, access_denied repeats its
    // code and invalid_grant gets a general text.
    const Row rows[] = {
        { "pending.denied", AppError::sign_in("access_denied", "access_denied") },
        { "expired", AppError::sign_in("expired_token", "The code expired on the website.") },
        { "other", AppError::sign_in("unsupported_grant_type", "No such grant here.") },
        { "nodesc", AppError::sign_in("invalid_grant", "Authorization failed") },
    };
    for (const auto& row : rows) {
        std::string origin = scenario(std::string("poll=") + row.poll);
        // Each row gets a new device code from its own origin, so no script continues from the row
        // before.
        auto prompt = device_code_at(origin).value();
        CountingToken cancel;
        EXPECT_EQ(poll_device_token(polling(origin, prompt, 5, 30s), cancel), std::unexpected(row.expected))
            << row.poll;
    }
}

TEST(DeviceSignIn, DeadlineEndsThePolling)
{
    std::string origin = scenario("poll=pending");
    auto prompt = device_code_at(origin).value();
    CountingToken cancel;
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(poll_device_token(polling(origin, prompt, 5, 0s), cancel),
        std::unexpected(AppError::sign_in("expired_token", "Device code expired. Request a fresh code.")));
    EXPECT_EQ(cancel.waits, 1);  // only the first test of the flag: no request went out
    // A real wait that outlasts the deadline is waited in full, then the next attempt ends.
    std::atomic<bool> flag { false };
    // A token that really waits, because the next check measures time. The interval of 1 s is ten
    // times the deadline of 100 ms.
    FlagCancelToken real(flag);
    // Started again so that only the second poll is measured.
    start = std::chrono::steady_clock::now();
    EXPECT_EQ(poll_device_token(polling(origin, prompt, 1, 100ms), real).error().code, "expired_token");
    EXPECT_GE(std::chrono::steady_clock::now() - start, 1s);
}

TEST(DeviceSignIn, CancelAtEachWait)
{
    std::string origin = scenario("poll=pending");
    auto prompt = device_code_at(origin).value();
    // Moves the cancel one wait further each round, so it lands on both zero-length tests and
    // pauses. The count must equal the position: once a wait reports a cancel, no other wait may
    // follow.
    for (int at = 1; at <= 4; ++at) {
        CountingToken cancel(at);
        EXPECT_EQ(poll_device_token(polling(origin, prompt, 5, 30s), cancel), std::unexpected(sign_in_cancelled()))
            << at;
        EXPECT_EQ(cancel.waits, at);
    }
    // A cancel during a real 5 s wait ends it within a step.
    std::atomic<bool> flag { false };
    FlagCancelToken real(flag);
    // The flag is declared before the thread, and the thread joins when it is destroyed, so the
    // flag outlives each use of it.
    std::jthread canceller([&] {
        std::this_thread::sleep_for(500ms);
        flag = true;
    });
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(poll_device_token(polling(origin, prompt, 5, 30s), real), std::unexpected(sign_in_cancelled()));
    // The cancel comes after half a second. Ending within 2 s shows that the 5 s pause was cut
    // short.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
}

// --- password and sign-out -------------------------------------------------

TEST(PasswordSignIn, LoginBodiesAsTheServerSawThem)
{
    auto token = sign_in_with_password({ .origin = scenario("tag=pw-mfa"),
        .client_id = "halvex-updater",
        .identifier = "demo-mfa",
        .password = "demo-password",
        .one_time_code = " 123456\t" });
    ASSERT_TRUE(token);
    EXPECT_TRUE(token_stands(token->access_token));
    // The blanks and the tab around the one-time code are gone. The whole body is compared as
    // text, which fixes the key order and shows that nothing else is sent.
    EXPECT_EQ(seen("pw-mfa", "login")->at("body"),
        R"({"client_id":"halvex-updater","code":"123456","identifier":"demo-mfa","password":"demo-password","scope":"updater:read"})");
    ASSERT_TRUE(sign_in_with_password({ .origin = scenario("tag=pw-plain"),
        .client_id = "halvex-updater",
        .identifier = "demo",
        .password = "demo-password",
        .one_time_code = "   " }));
    // A code of nothing but blanks counts as none, and its key is left out rather than sent empty.
    EXPECT_EQ(seen("pw-plain", "login")->at("body"),
        R"({"client_id":"halvex-updater","identifier":"demo","password":"demo-password","scope":"updater:read"})");
}

TEST(PasswordSignIn, MessageTable)
{
    // Returns an error without a value, which converts to the result type of the table below.
    auto e = [](const char* code, const char* message) { return std::unexpected(AppError::sign_in(code, message)); };
    struct Row {
        std::string origin;
        const char* identifier;
        const char* code;
        Result<TokenResponse> expected;
    };
    // With invalid_credentials the message depends on whether a code was sent: 654321 gives the
    // text about one-time codes, two blanks give the one about the username. An empty description
    // is kept as an empty message, but one that is a number is ignored for the default. A reply
    // with an empty token is a failure too.
    const Row rows[] = {
        { scenario("login=404"), "demo", "",
            e("unsupported", "This website does not offer in-app sign in yet. Use the browser sign in.") },
        { site(), "demo-mfa", "", e("mfa_required", "Enter the one-time code from your authenticator app.") },
        { scenario("login=rate_limited"), "demo", "",
            e("rate_limited", "Too many attempts. Wait a few minutes and try again.") },
        { site(), "demo-mfa", "654321",
            e("invalid_credentials",
                "The password or one-time code is not right. Wait for the next code from your "
                "authenticator app, then try once more.") },
        { site(), "nobody", "  ", e("invalid_credentials", "The username or password is not right.") },
        { scenario("login=nothing"), "demo", "", e("failed", "Sign in failed.") },
        { scenario("login=empty_desc"), "demo", "", e("invalid_grant", "") },
        { scenario("login=number_desc"), "demo", "", e("invalid_grant", "Sign in failed.") },
        { scenario("login=nojson"), "demo", "", e("http_error", "Sign in failed.") },
        { scenario("login=empty_token"), "demo", "", e("failed", "Sign in failed.") },
    };
    for (const auto& row : rows) {
        auto got = sign_in_with_password({ .origin = row.origin,
            .client_id = "halvex-updater",
            .identifier = row.identifier,
            .password = "demo-password",
            .one_time_code = row.code });
        ASSERT_FALSE(got) << row.origin << " " << row.identifier;
        EXPECT_EQ(got.error(), row.expected.error()) << row.origin << " " << row.identifier;
    }
    auto from_400 = sign_in_with_password(
        { .origin = scenario("login=token400"), .client_id = "halvex-updater", .identifier = "demo", .password = "x" });
    // The body decides, not the status: a 400 that carries a token is a successful login.
    ASSERT_TRUE(from_400);
    EXPECT_EQ(from_400->access_token, "halvex_from_a_400");
    auto unreachable = sign_in_with_password(
        { .origin = "http://127.0.0.1:1", .client_id = "halvex-updater", .identifier = "demo", .password = "x" });
    ASSERT_FALSE(unreachable);
    // No answer came at all, so the error is of the connection kind and must not look like a
    // refused password.
    EXPECT_EQ(unreachable.error().kind, ErrorKind::Connection);
}

TEST(SignOut, ConfirmedUnconfirmedAndWithoutSignIn)
{
    // A real login, because the first block needs a token the website can revoke. That block uses
    // it up, so the later ones save made-up tokens.
    auto signed_in = sign_in_with_password(
        { .origin = site(), .client_id = "halvex-updater", .identifier = "demo", .password = "demo-password" });
    ASSERT_TRUE(signed_in) << signed_in.error().message;
    const TokenResponse& token = *signed_in;
    {
        SignInRig rig(site());
        ASSERT_TRUE(remember_sign_in(*rig.services, token));
        rig.store->entries["device-default.device"] = "left over";
        // Sign-out returns a notice for the user, and none means the website confirmed it. The
        // leftover device entry must be removed along with the record.
        EXPECT_EQ(sign_out(*rig.services), std::nullopt);
        EXPECT_FALSE(token_stands(token.access_token));
        EXPECT_TRUE(rig.store->entries.empty());
        // Expired and unknown to the website now: still sent; its 401 confirms.
        ASSERT_TRUE(rig.store->store_sign_in("device-default", { 1, token.access_token, std::nullopt }));
        EXPECT_EQ(sign_out(*rig.services), std::nullopt);
    }
    const std::string unconfirmed = "Signed out here, but the website could not confirm it. The sign-in stays valid "
                                    "until you revoke it in your account page.";
    // A server error and a failed connection are treated alike: the local entries go in both
    // cases, and the notice says that the website may still accept the token.
    for (std::string origin : { scenario("revoke=500"), std::string("http://127.0.0.1:1") }) {
        SignInRig rig(origin);
        ASSERT_TRUE(rig.store->store_sign_in("device-default", { std::nullopt, "halvex_t", std::nullopt }));
        EXPECT_EQ(sign_out(*rig.services), unconfirmed) << origin;
        EXPECT_TRUE(rig.store->entries.empty());
    }
    {
        SignInRig rig(scenario("tag=out-none"));
        // The saved text holds no readable token, so there is nothing to revoke. Sign-out sends no
        // request, gives no notice, and still removes the entry.
        rig.store->entries["device-default"] = "{not json";
        EXPECT_EQ(sign_out(*rig.services), std::nullopt);
        EXPECT_FALSE(seen("out-none", "revoke"));
        EXPECT_TRUE(rig.store->entries.empty());
    }
    {
        SignInRig rig(scenario("revoke=500"));
        ASSERT_TRUE(rig.store->store_sign_in("device-default", { std::nullopt, "halvex_t", std::nullopt }));
        // Both halves fail here, the revocation and the local delete. The delete's message is the
        // one returned, as the sign-in is still on this machine.
        rig.store->failing_deletes.insert("device-default");
        EXPECT_EQ(sign_out(*rig.services),
            "Could not remove the saved sign-in from the system keyring: injected device-default");
    }
}

}  // namespace
}  // namespace halvex
