// The manifest fetch against the local website over loopback: the request,
// the statuses, the body cap and verification of what the website signed.

#include "http/trusted_roots.hpp"
#include "manifest/manifest.hpp"
#include "manifest/manifest_signing.hpp"
#include "support/devsite.hpp"
#include "website/json_requests.hpp"
#include "website/website_requests.hpp"

#include <chrono>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace halvex {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

// The website takes its clock offsets in milliseconds, while the cases below are easier to read in
// minutes.
constexpr std::int64_t minute_ms = 60'000;
// Each way of failing verification gives this one sentence, so the message does not tell which
// part was wrong.
const std::string signature_error = "Manifest signature verification failed with the pinned key.";

std::string origin()
{
    return test::devsite().http_origin();
}

// A token whose manifest answers follow `options` (see tools/devsite/routes/manifest.js).
std::string token(const json& options = json::object())
{
    // This function returns a value, and the ASSERT macros only work where nothing is returned. So
    // the checks are EXPECTs, and a failed reply leaves early with an empty token before its value
    // is read.
    auto reply = post_json(origin(), "/test/manifest/token", options, 5s);
    EXPECT_TRUE(reply) << reply.error().message;
    if (!reply) return {};
    EXPECT_EQ(reply->status, 200) << reply->value.dump();
    return reply->value.value("access_token", "");
}

// Builds a request with the website's own key for tests that vary only the token, device, channel
// or site. Tests that need another key or source check fill in the request themselves. Without a
// device, the manifest's device is not compared.
Result<VerifiedManifest> fetch(const std::string& access_token, std::optional<std::string_view> device = std::nullopt,
    ManifestChannel channel = ManifestChannel::All, const std::string& site = origin())
{
    return fetch_verified_manifest({ .origin = site,
        .access_token = access_token,
        .key_pem = test::devsite().manifest_key_pem,
        .source_check = "removed",
        .channel = channel,
        .device_id = device });
}

// Manifest errors have the kind Catalog and, made from a message alone, no code. The refusal of an
// unknown token is the one below that carries a code.
AppError manifest_error(std::string message)
{
    return AppError::catalog(std::move(message));
}

// Gives an error in either case, so a table can compare with one EXPECT_EQ and an unwanted success
// shows up as "(success)". The issuedAt table also uses that text to mark the cases that should
// succeed.
AppError error_of(const Result<VerifiedManifest>& result)
{
    if (result) return AppError::local("(success)");
    return result.error();
}

// Keeps the order of the manifest, so a comparison covers the order of releases as well as their
// number.
std::vector<std::string> versions(const VerifiedManifest& manifest)
{
    std::vector<std::string> out;
    for (const auto& r : manifest.releases)
        out.push_back(r.version);
    return out;
}

TEST(ManifestFetch, VerifiesTheManifestTheWebsiteSigned)
{
    // The device is named twice, once for the token and once for the caller, because the two have
    // to agree.
    auto manifest = fetch(token({ { "device", "dev-1" }, { "tester", true } }), "dev-1");
    ASSERT_TRUE(manifest) << manifest.error().message;
    EXPECT_TRUE(manifest->tester);
    // ManifestChannel::All brings stable, beta and alpha releases together in one list.
    EXPECT_EQ(versions(*manifest), (std::vector<std::string> { "1.2.0", "1.3.0-beta.1", "2.0.0", "2.1.0-alpha.2" }));
    const Release& first = manifest->releases[0];
    EXPECT_EQ(first.id, "00000000-0000-4000-8000-000000000001");
    EXPECT_EQ(first.name, "Halvex-Reverb-1.2.0.zip");
    // Release links sit on the origin the manifest was fetched from; another origin is refused, as
    // the last test shows.
    EXPECT_EQ(first.url, origin() + "/files/reverb-1.2.0.zip");
    EXPECT_EQ(first.build, "412");
    EXPECT_EQ(first.display_name, "Halvex Reverb");
    EXPECT_EQ(first.card_id, "reverb");
    EXPECT_EQ(first.channel, "stable");
    EXPECT_EQ(first.size, 1001u);
    // A SHA-256 digest has 32 bytes, which makes 64 hex digits.
    EXPECT_EQ(first.sha256.size(), 64u);

    // Without a device of its own the caller takes whatever the token is for.
    auto anonymous = fetch(token({ { "device", "dev-1" } }));
    ASSERT_TRUE(anonymous) << anonymous.error().message;
    EXPECT_FALSE(anonymous->tester);
}

TEST(ManifestFetch, AsksForTheChannelAndSourceCheckItIsGiven)
{
    // The website answers 400 to any other query, so success means the URL was right.
    std::string t = token();
    struct Case {
        ManifestChannel channel;
        std::vector<std::string> versions;
    };
    const Case cases[] = {
        { ManifestChannel::Stable, { "1.2.0", "2.0.0" } },
        { ManifestChannel::Beta, { "1.3.0-beta.1" } },
        { ManifestChannel::Alpha, { "2.1.0-alpha.2" } },
    };
    for (const auto& c : cases) {
        auto manifest = fetch(t, std::nullopt, c.channel);
        ASSERT_TRUE(manifest) << manifest.error().message;
        EXPECT_EQ(versions(*manifest), c.versions);
    }
    // The three slashes at the end must be dropped before the path is added, or the website would
    // not recognise the request. This is also the one request here with the source check
    // "initial".
    auto initial = fetch_verified_manifest({ .origin = origin() + "///",
        .access_token = t,
        .key_pem = test::devsite().manifest_key_pem,
        .source_check = "initial",
        .channel = ManifestChannel::Stable });
    ASSERT_TRUE(initial) << initial.error().message;
    EXPECT_EQ(initial->releases.size(), 2u);
}

TEST(ManifestFetch, OverHttpsWithTheTestCa)
{
    // The extra root stays set beyond this call, so it is taken back before the assertions: a
    // failing ASSERT leaves the test at once, and later tests would run with it. The token itself
    // is still asked for over plain HTTP.
    http::set_extra_trusted_roots(test::devsite().ca_pem);
    auto manifest = fetch(token(), std::nullopt, ManifestChannel::Stable, test::devsite().https_origin());
    http::set_extra_trusted_roots("");
    ASSERT_TRUE(manifest) << manifest.error().message;
    ASSERT_EQ(manifest->releases.size(), 2u);
    // The links follow the origin of the request, so they carry https here.
    EXPECT_EQ(manifest->releases[0].url, test::devsite().https_origin() + "/files/reverb-1.2.0.zip");
}

TEST(ManifestFetch, StatusesOtherThan200AreManifestErrors)
{
    struct Case {
        const char* name;
        std::string access_token;
        AppError expected;
    };
    // Adds its two fields to whatever the case passes, which lets the redirect case send its
    // location along.
    auto status = [](int code, json extra = json::object()) {
        extra["scenario"] = "status";
        extra["status"] = code;
        return token(extra);
    };
    // Only 200 carries a manifest, so even 204, a success in HTTP terms, is refused. 401 and 403
    // have sentences of their own, and other failing statuses such as 500 get the general one with
    // the number.
    const Case cases[] = {
        { "401 for an unknown token", "not-a-token",
            AppError::catalog("unauthorized", "Your sign-in expired or was revoked. Sign in again.") },
        { "403", status(403), manifest_error("This account is not allowed to use the Manager right now.") },
        { "204", status(204), manifest_error("Manifest fetch failed (HTTP 204).") },
        { "500", status(500), manifest_error("Manifest fetch failed (HTTP 500).") },
        // A refused redirect keeps its message but is a manifest error without code.
        { "302", status(302, { { "location", "https://elsewhere.example/manifest" } }),
            manifest_error(
                "Server requested a redirect to https://elsewhere.example/manifest. Refusing to follow it.") },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(error_of(fetch(c.access_token)), c.expected);
    }
}

TEST(ManifestFetch, AFailedRequestKeepsItsMessageAsAManifestError)
{
    // Nothing listens on port 1.
    auto unreachable = fetch("tok", std::nullopt, ManifestChannel::All, "http://127.0.0.1:1");
    ASSERT_FALSE(unreachable);
    // A website that cannot be reached gives a manifest error, while an answer that fails during
    // reading stays a connection error, as the next test shows.
    EXPECT_EQ(unreachable.error().kind, ErrorKind::Catalog);
    EXPECT_EQ(unreachable.error().code, "");
    EXPECT_TRUE(unreachable.error().message.starts_with("Could not reach the website: "))
        << unreachable.error().message;
}

TEST(ManifestFetch, TheBodyMustStayBelowTheCap)
{
    // Asks for an answer of exactly that many bytes, to test both sides of the limit. One byte
    // below the cap still verifies with its four releases, and a body of the cap itself is already
    // refused.
    auto sized = [](std::size_t size) { return token({ { "scenario", "size" }, { "bodySize", size } }); };
    auto under = fetch(sized(manifest_body_cap - 1));
    ASSERT_TRUE(under) << under.error().message;
    EXPECT_EQ(under->releases.size(), 4u);

    // An unreadable answer stays a connection error.
    for (const std::string& t : { sized(manifest_body_cap), token({ { "scenario", "truncated" } }) }) {
        auto refused = fetch(t);
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error().kind, ErrorKind::Connection);
        EXPECT_EQ(refused.error().code, "");
        // An answer that is too long and one that breaks off are reported alike, as a failure to
        // read and not as a bad manifest.
        EXPECT_TRUE(refused.error().message.starts_with("Could not read the response: ")) << refused.error().message;
    }
}

TEST(ManifestFetch, RefusesWhatThePinnedKeyDidNotSign)
{
    struct Case {
        const char* name;
        std::string access_token;
        std::string key_pem;
    };
    // Three cases change what the website sends and keep the right key; the fourth sends a good
    // manifest and pins the key of another signer. Re-encoding leaves the data equal but changes
    // its bytes, and the signature covers the bytes, so it must fail too.
    const Case cases[] = {
        { "a flipped signature bit", token({ { "scenario", "bad-signature" } }), test::devsite().manifest_key_pem },
        { "signed with another key", token({ { "scenario", "other-key" } }), test::devsite().manifest_key_pem },
        { "payload re-encoded after signing", token({ { "scenario", "re-encoded" } }),
            test::devsite().manifest_key_pem },
        { "a good manifest under another pinned key", token(), test::TestSigner().pem() },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The request is written out because fetch() always pins the website's own key.
        auto result = fetch_verified_manifest({ .origin = origin(),
            .access_token = c.access_token,
            .key_pem = c.key_pem,
            .source_check = "removed",
            .channel = ManifestChannel::All });
        EXPECT_EQ(error_of(result), manifest_error(signature_error));
    }
}

TEST(ManifestFetch, TheManifestMustBeForThisSignIn)
{
    const auto mismatch = manifest_error("This manifest was signed for a different sign-in. Sign in again.");
    // The token belongs to dev-1 while the caller claims dev-2.
    EXPECT_EQ(error_of(fetch(token({ { "device", "dev-1" } }), "dev-2")), mismatch);
    // Token and caller agree here, so only the device in the manifest can give the mismatch away.
    EXPECT_EQ(error_of(fetch(token({ { "device", "dev-1" }, { "scenario", "other-device" } }), "dev-1")), mismatch);
    EXPECT_EQ(error_of(fetch(token(), "dev-1")), mismatch);  // a manifest for no device at all
}

TEST(ManifestFetch, IssuedAtMustBeRecent)
{
    struct Case {
        // The offset from the present that the website puts into issuedAt; a positive value lies
        // in the future.
        std::int64_t skew_ms;
        std::string expected;
    };
    const std::string ok = "(success)";
    // The cases keep minutes away from the limits, so the time a request takes cannot tip the
    // result. Two minutes ahead is tolerated as clock difference and ten is not. On the old side
    // the cases lie ten minutes either way of manifest_max_age_ms.
    const Case cases[] = {
        { 2 * minute_ms, ok },
        { 10 * minute_ms, "Manifest issuedAt is in the future." },
        { -(manifest_max_age_ms - 10 * minute_ms), ok },
        { -(manifest_max_age_ms + 10 * minute_ms), "Manifest is more than a day old." },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.skew_ms);
        // Only the message is compared, because "(success)" comes as a local error and the real
        // refusals as catalog errors.
        EXPECT_EQ(error_of(fetch(token({ { "scenario", "issued-at" }, { "skewMs", c.skew_ms } }))).message, c.expected);
    }
}

TEST(ManifestFetch, ABadReleaseRejectsTheWholeManifest)
{
    struct Case {
        json fields;
        std::string expected;
    };
    // The path matches a real release and only the origin differs, so the refusal cannot come from
    // the file name.
    const std::string elsewhere = "http://127.0.0.1:1/files/reverb-1.2.0.zip";
    // Each row spoils one field. A null version counts as missing. The id is a well-formed UUID
    // and the digest has 64 valid hex digits, but both are in upper case, which is refused.
    // "con.zip" looks plain, yet CON is a reserved device name on Windows even with an extension.
    const Case cases[] = {
        { { { "version", nullptr } }, "Release is missing version." },
        { { { "id", "0F8FAD5B-D9CB-469F-A165-70867728950E" } }, "Bad release id." },
        { { { "sha256", std::string(64, 'A') } }, "Bad release sha256." },
        { { { "name", "con.zip" } }, "Release name must be a plain file name." },
        { { { "url", elsewhere } }, "Release URL origin mismatch: " + elsewhere },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fields.dump());
        auto result = fetch(token({ { "scenario", "release" }, { "fields", c.fields } }));
        // The manifest's signature holds in these cases, so the error names the bad field and not
        // the signature.
        EXPECT_EQ(error_of(result), manifest_error(c.expected));
    }
}

}  // namespace
}  // namespace halvex
