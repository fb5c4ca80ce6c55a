#include "manifest/manifest.hpp"
#include "manifest/manifest_signing.hpp"
#include "website/website_origin.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace halvex {
namespace {

using nlohmann::json;
using test::base64url;
using test::TestSigner;

constexpr std::string_view origin = "https://downloads.example.test";
constexpr std::int64_t now = 1'700'000'000'000;

json good_release()
{
    return {
        { "id", "0f8fad5b-d9cb-469f-a165-70867728950e" },
        { "name", "Halvex-Reverb-1.2.0.zip" },
        { "sha256", std::string(64, 'a') },
        { "url", "https://downloads.example.test/files/reverb-1.2.0.zip" },
        { "version", "1.2.0" },
        { "build", "412" },
        { "cardId", "reverb" },
        { "cardName", "Halvex Reverb" },
        { "platform", "windows" },
        { "arch", "x86_64" },
        { "channel", "stable" },
        { "size", 1234 },
    };
}

json good_policy()
{
    return { { "verifyHash", true }, { "installAtSafeRestart", true }, { "atomicReplacement", true },
        { "rollbackRequired", true } };
}

json good_payload()
{
    return { { "schemaVersion", 1 }, { "releases", json::array({ good_release() }) }, { "issuedAt", now },
        { "updatePolicy", good_policy() }, { "device", "device-1" } };
}

Result<VerifiedManifest> read(const json& payload, std::int64_t at = now)
{
    return read_manifest_payload(payload, origin, at);
}

std::string error_of(const auto& result)
{
    if (result) return "(success)";
    EXPECT_EQ(result.error().kind, ErrorKind::Catalog);
    EXPECT_EQ(result.error().code, "");
    return result.error().message;
}

const std::string signature_error = "Manifest signature verification failed with the pinned key.";

// --- envelope and signature ---------------------------------------------------

TEST(ManifestEnvelope, AcceptsAPayloadSignedWithThePinnedKey)
{
    TestSigner signer;
    ASSERT_EQ(signer.pem().size(), 113u);
    auto payload = verify_manifest_envelope(signer.envelope(good_payload()), signer.pem());
    ASSERT_TRUE(payload) << payload.error().message;
    EXPECT_EQ(*payload, good_payload());
}

TEST(ManifestEnvelope, RefusesWhatTheSignatureDoesNotCover)
{
    TestSigner signer;
    TestSigner stranger(9);
    json envelope = signer.envelope(good_payload());
    std::string text = envelope["payload"];
    std::string signature = envelope["signature"];

    auto with = [&](std::string payload_text, std::string signature_text) {
        json e = envelope;
        e["payload"] = payload_text;
        e["signature"] = signature_text;
        return error_of(verify_manifest_envelope(e, signer.pem()));
    };
    // The payload re-encoded with a trailing "=" decodes the same, but is not the signed text.
    EXPECT_EQ(with(text + "=", signature), signature_error);
    std::string flipped = text;
    flipped[5] = flipped[5] == 'A' ? 'B' : 'A';
    EXPECT_EQ(with(flipped, signature), signature_error);
    EXPECT_EQ(with(text, base64url(stranger.sign(text))), signature_error);
    EXPECT_EQ(error_of(verify_manifest_envelope(envelope, stranger.pem())), signature_error);

    std::string raw = test::hex_to_bytes("00") + signer.sign(text);
    EXPECT_EQ(with(text, base64url(raw)), signature_error) << "65 bytes";
    EXPECT_EQ(with(text, base64url(signer.sign(text).substr(0, 63))), signature_error) << "63 bytes";

    // Trailing "=" on the signature text are dropped before decoding; one inside is not.
    EXPECT_EQ(with(text, signature + "=="), "(success)");
    EXPECT_TRUE(
        with(text, signature.substr(0, 10) + "=" + signature.substr(10)).starts_with("Invalid base64url field: "));
}

TEST(ManifestEnvelope, StrictVerificationRefusesMalleableSignatures)
{
    TestSigner signer;
    json envelope = signer.envelope(good_payload());
    std::string text = envelope["payload"];
    std::string signature = signer.sign(text);

    // S + L: the same point, an unreduced scalar.
    std::string order = test::hex_to_bytes("edd3f55c1a631258d69cf7a2def9de1400000000000000000000000000000010");
    std::string high = signature;
    unsigned carry = 0;
    for (int i = 0; i < 32; ++i) {
        unsigned sum = static_cast<unsigned char>(high[32 + i]) + static_cast<unsigned char>(order[i]) + carry;
        high[32 + i] = static_cast<char>(sum);
        carry = sum >> 8;
    }
    envelope["signature"] = base64url(high);
    EXPECT_EQ(error_of(verify_manifest_envelope(envelope, signer.pem())), signature_error);

    // A small-order R (the identity) with S = 0.
    std::string identity(32, '\0');
    identity[0] = 1;
    envelope["signature"] = base64url(identity + std::string(32, '\0'));
    EXPECT_EQ(error_of(verify_manifest_envelope(envelope, signer.pem())), signature_error);

    // The identity as the pinned key decodes, so it is refused by the verification.
    std::string base(32, '\x66');
    base[0] = 0x58;
    std::string one(32, '\0');
    one[0] = 1;
    envelope["signature"] = base64url(base + one);
    EXPECT_EQ(error_of(verify_manifest_envelope(envelope, test::pem_of_key(identity))), signature_error);
}

TEST(ManifestEnvelope, ChecksItsFieldsInOrder)
{
    TestSigner signer;
    json good = signer.envelope(good_payload());
    auto without = [&](const char* key) {
        json e = good;
        e.erase(key);
        return e;
    };
    auto with = [&](const char* key, json value) {
        json e = good;
        e[key] = value;
        return e;
    };
    const std::string algorithm = "Manifest algorithm is not Ed25519.";
    const std::string missing = "Manifest envelope is missing payload or signature.";
    struct Case {
        const char* name;
        json envelope;
        std::string expected;
    };
    const Case cases[] = {
        { "not an object", json::array({ good }), algorithm },
        { "no algorithm", without("algorithm"), algorithm },
        { "lowercase algorithm", with("algorithm", "ed25519"), algorithm },
        { "algorithm no string", with("algorithm", 1), algorithm },
        { "no payload", without("payload"), missing },
        { "empty payload", with("payload", ""), missing },
        { "payload no string", with("payload", json::object()), missing },
        { "empty signature", with("signature", ""), missing },
        { "no signature", without("signature"), missing },
        { "signature not base64url", with("signature", "ab+c"), "Invalid base64url field: " },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(error_of(verify_manifest_envelope(c.envelope, signer.pem())).starts_with(c.expected));
    }
    // The key is read before the signature is decoded.
    EXPECT_TRUE(error_of(verify_manifest_envelope(with("signature", "ab+c"), "not a key"))
                    .starts_with("Pinned public key unparseable or not Ed25519: "));
}

TEST(ManifestEnvelope, DecodesThePayloadOnlyAfterTheSignature)
{
    TestSigner signer;
    // Signed, but an "=" inside the text is no base64url.
    std::string text = base64url(good_payload().dump());
    std::string inner = text.substr(0, 8) + "=" + text.substr(8);
    EXPECT_TRUE(error_of(verify_manifest_envelope(signer.envelope_for_text(inner), signer.pem()))
                    .starts_with("Invalid base64url field: "));
    // An unsigned one with the same fault is refused for its signature first.
    json envelope = signer.envelope(good_payload());
    envelope["payload"] = inner;
    EXPECT_EQ(error_of(verify_manifest_envelope(envelope, signer.pem())), signature_error);

    // Signed text that decodes to something that is no JSON.
    EXPECT_TRUE(error_of(verify_manifest_envelope(signer.envelope_for_text(base64url("{\"a\":")), signer.pem()))
                    .starts_with("Manifest payload is not valid JSON: "));
}

TEST(Base64url, DecodesStrictly)
{
    struct Case {
        const char* text;
        const char* bytes;  // nullptr: refused
    };
    const Case cases[] = {
        { "", "" },
        { "Zg", "f" },
        { "Zm8", "fo" },
        { "Zm9v", "foo" },
        { "Zm9v==", "foo" },
        { "Zg==", "f" },
        { "-_8", "\xfb\xff" },
        { "Zh", nullptr },  // non-zero trailing bits
        { "Zm9", nullptr },  // non-zero trailing bits
        { "Z", nullptr },  // a lone character
        { "Zm9vY", nullptr },  // a lone character
        { "Zg=g", nullptr },  // "=" inside
        { "+/8", nullptr },  // standard alphabet
        { "Zm 9v", nullptr },
        { "Zm9v\n", nullptr },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        auto result = decode_base64url(c.text);
        if (c.bytes) {
            ASSERT_TRUE(result) << result.error().message;
            EXPECT_EQ(std::string(result->begin(), result->end()), c.bytes);
        } else {
            EXPECT_TRUE(error_of(result).starts_with("Invalid base64url field: "));
        }
    }
}

TEST(PinnedKey, ReadsThePemOfAnEd25519Key)
{
    TestSigner signer;
    auto key = parse_pinned_key(signer.pem());
    ASSERT_TRUE(key) << key.error().message;
    EXPECT_EQ(std::string(key->bytes.begin(), key->bytes.end()), signer.key_bytes());

    std::string pem = signer.pem();
    std::string crlf;
    for (char c : pem)
        crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    EXPECT_TRUE(parse_pinned_key(crlf));

    std::string body = pem.substr(27, 60);
    struct Case {
        const char* name;
        std::string pem;
    };
    std::string y2(32, '\0');
    y2[0] = 2;
    const Case refused[] = {
        { "empty", "" },
        { "other label", "-----BEGIN PRIVATE KEY-----\n" + body + "\n-----END PRIVATE KEY-----\n" },
        { "mismatched end", "-----BEGIN PUBLIC KEY-----\n" + body + "\n-----END PRIVATE KEY-----\n" },
        { "no end", "-----BEGIN PUBLIC KEY-----\n" + body + "\n" },
        { "body not base64", "-----BEGIN PUBLIC KEY-----\n" + body.substr(0, 59) + "!\n-----END PUBLIC KEY-----\n" },
        { "body unpadded", "-----BEGIN PUBLIC KEY-----\n" + body.substr(0, 58) + "\n-----END PUBLIC KEY-----\n" },
        { "RSA-like DER", test::pem_of_der(test::hex_to_bytes("300d06092a864886f70d0101010500")) },
        { "key off the curve", test::pem_of_key(y2) },
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(error_of(parse_pinned_key(c.pem)).starts_with("Pinned public key unparseable or not Ed25519: "));
    }
}

// --- the whole body --------------------------------------------------------------

TEST(ManifestBody, VerifiesAndReadsASignedBody)
{
    TestSigner signer;
    std::string body = signer.envelope(good_payload()).dump();
    auto manifest = verify_manifest_body(body, signer.pem(), "device-1", origin, now);
    ASSERT_TRUE(manifest) << manifest.error().message;
    ASSERT_EQ(manifest->releases.size(), 1u);
    EXPECT_EQ(manifest->releases[0].version, "1.2.0");

    EXPECT_TRUE(error_of(verify_manifest_body("<html>", signer.pem(), std::nullopt, origin, now))
                    .starts_with("Manifest fetch failed: "));
    EXPECT_EQ(error_of(verify_manifest_body(body, signer.pem(), "device-2", origin, now)),
        "This manifest was signed for a different sign-in. Sign in again.");
    EXPECT_EQ(error_of(verify_manifest_body(body, signer.pem(), "device-1", origin, now + manifest_max_age_ms + 1)),
        "Manifest is more than a day old.");
}

TEST(ManifestRequest, StatusesSourceCheckAndUrl)
{
    EXPECT_TRUE(check_manifest_status(200));
    auto unauthorized = check_manifest_status(401);
    ASSERT_FALSE(unauthorized);
    EXPECT_EQ(
        unauthorized.error(), AppError::catalog("unauthorized", "Your sign-in expired or was revoked. Sign in again."));
    EXPECT_EQ(error_of(check_manifest_status(403)), "This account is not allowed to use the Manager right now.");
    EXPECT_EQ(error_of(check_manifest_status(204)), "Manifest fetch failed (HTTP 204).");
    EXPECT_EQ(error_of(check_manifest_status(500)), "Manifest fetch failed (HTTP 500).");

    EXPECT_TRUE(check_source_check("initial"));
    EXPECT_TRUE(check_source_check("removed"));
    EXPECT_EQ(error_of(check_source_check("Removed")), "source_check must be initial or removed.");
    EXPECT_EQ(error_of(check_source_check("")), "source_check must be initial or removed.");

    EXPECT_EQ(manifest_request_url("https://h.example///", ManifestChannel::All, "removed"),
        "https://h.example/api/updater/manifest?channel=all&sourceCheck=removed");
    EXPECT_EQ(manifest_request_url("http://127.0.0.1:8080", ManifestChannel::Beta, "initial"),
        "http://127.0.0.1:8080/api/updater/manifest?channel=beta&sourceCheck=initial");

    AppError redirect = AppError::redirect("Server requested a redirect to . Refusing to follow it.");
    redirect.code = "x";
    EXPECT_EQ(manifest_request_error(redirect), AppError::catalog(redirect.message));
}

TEST(ManifestFetch, RefusesBeforeSendingAnything)
{
    TestSigner signer;
    // None of these origins could answer: a bad source check wins over a
    // refused origin, and request failures turn into manifest errors (kind 4).
    auto fetched = [&](std::string_view tried_origin, std::string_view token, std::string_view source_check) {
        return error_of(fetch_verified_manifest({ .origin = tried_origin,
            .access_token = token,
            .key_pem = signer.pem(),
            .source_check = source_check,
            .channel = ManifestChannel::All,
            .device_id = "d" }));
    };
    EXPECT_EQ(fetched("ftp://h.example", "tok", "initial "), "source_check must be initial or removed.");
    EXPECT_EQ(fetched("http://downloads.example.test/", "tok", "removed"),
        "The Manager only talks to https origins (plain http is allowed for loopback test servers).");
    // A token the header cannot carry is a request failure as well.
    EXPECT_EQ(fetched("http://127.0.0.1:9", "tok\r\nX: y", "removed"),
        "The access token holds characters that cannot be sent; nothing was sent.");
}

// --- device and payload -----------------------------------------------------------

TEST(ManifestDevice, MustMatchOnlyWhenTheCallerHasOne)
{
    const std::string mismatch = "This manifest was signed for a different sign-in. Sign in again.";
    json payload = good_payload();
    EXPECT_TRUE(check_manifest_device(payload, "device-1"));
    EXPECT_EQ(error_of(check_manifest_device(payload, "Device-1")), mismatch);
    EXPECT_TRUE(check_manifest_device(payload, std::nullopt));
    payload["device"] = 7;
    EXPECT_EQ(error_of(check_manifest_device(payload, "7")), mismatch);
    EXPECT_TRUE(check_manifest_device(payload, std::nullopt));
    payload.erase("device");
    EXPECT_EQ(error_of(check_manifest_device(payload, "device-1")), mismatch);
    EXPECT_EQ(error_of(check_manifest_device(json::array(), "device-1")), mismatch);
}

TEST(ManifestPayload, IssuedAtWindowIncludesBothEnds)
{
    struct Case {
        std::int64_t issued_at;
        std::string expected;
    };
    const Case cases[] = {
        { now, "(success)" },
        { now + 300'000, "(success)" },
        { now + 300'001, "Manifest issuedAt is in the future." },
        { now - 86'400'000, "(success)" },
        { now - 86'400'001, "Manifest is more than a day old." },
        { std::numeric_limits<std::int64_t>::max(), "Manifest issuedAt is in the future." },
        { std::numeric_limits<std::int64_t>::min(), "Manifest is more than a day old." },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.issued_at);
        json payload = good_payload();
        payload["issuedAt"] = c.issued_at;
        EXPECT_EQ(error_of(read(payload)), c.expected);
    }
}

TEST(ManifestPayload, ChecksTheDocumentInOrder)
{
    auto with = [](const char* key, json value) {
        json p = good_payload();
        p[key] = value;
        return p;
    };
    auto without = [](const char* key) {
        json p = good_payload();
        p.erase(key);
        return p;
    };
    json old_with_bad_release = with("issuedAt", now - 86'400'001);
    old_with_bad_release["releases"][0]["id"] = "bad";
    json policy_false = good_policy();
    policy_false["atomicReplacement"] = false;
    json policy_missing = good_policy();
    policy_missing.erase("rollbackRequired");
    json policy_string = good_policy();
    policy_string["installAtSafeRestart"] = "true";

    const std::string schema = "Unsupported manifest schemaVersion.";
    const std::string issued = "Manifest issuedAt is missing or invalid.";
    struct Case {
        const char* name;
        json payload;
        std::string expected;
    };
    const Case cases[] = {
        { "not an object", json::array(), schema },
        { "no schemaVersion", without("schemaVersion"), schema },
        { "schemaVersion 1.0", with("schemaVersion", 1.0), schema },
        { "schemaVersion \"1\"", with("schemaVersion", "1"), schema },
        { "schemaVersion -1", with("schemaVersion", -1), schema },
        { "schemaVersion 2", with("schemaVersion", 2), schema },
        { "releases an object", with("releases", json::object()), "Manifest releases is not a list." },
        { "releases null", with("releases", nullptr), "Manifest releases is not a list." },
        { "no issuedAt", without("issuedAt"), issued },
        { "issuedAt a string", with("issuedAt", "1700000000000"), issued },
        { "issuedAt with a fraction", with("issuedAt", 1700000000000.5), issued },
        { "issuedAt past the signed range", with("issuedAt", std::uint64_t { 9223372036854775808ull }), issued },
        { "old and a bad release", old_with_bad_release, "Manifest is more than a day old." },
        { "no updatePolicy", without("updatePolicy"), "Update policy forbids install: verifyHash is not true." },
        { "updatePolicy no object", with("updatePolicy", true),
            "Update policy forbids install: verifyHash is not true." },
        { "a policy false", with("updatePolicy", policy_false),
            "Update policy forbids install: atomicReplacement is not true." },
        { "a policy missing", with("updatePolicy", policy_missing),
            "Update policy forbids install: rollbackRequired is not true." },
        { "a policy a string", with("updatePolicy", policy_string),
            "Update policy forbids install: installAtSafeRestart is not true." },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(error_of(read(c.payload)), c.expected);
    }
    // schemaVersion 1 written as a number with an exponent is no integer either.
    EXPECT_EQ(error_of(read(json::parse(R"({"schemaVersion": 1e0, "issuedAt": 1700000000000})"))), schema);
}

TEST(ManifestPayload, ReadsReleasesInOrderAndTheTesterRight)
{
    json payload = good_payload();
    payload.erase("releases");
    auto empty = read(payload);
    ASSERT_TRUE(empty) << empty.error().message;
    EXPECT_TRUE(empty->releases.empty());
    EXPECT_FALSE(empty->tester);

    json second = good_release();
    second["version"] = "1.3.0";
    payload["releases"] = json::array({ good_release(), second });
    struct Case {
        json access;
        bool tester;
    };
    const Case cases[] = {
        { json { { "tester", true } }, true },
        { json { { "tester", false } }, false },
        { json { { "tester", "true" } }, false },
        { json::array({ true }), false },
        { nullptr, false },
    };
    for (const auto& c : cases) {
        payload["access"] = c.access;
        auto manifest = read(payload);
        ASSERT_TRUE(manifest) << manifest.error().message;
        EXPECT_EQ(manifest->tester, c.tester) << c.access.dump();
        ASSERT_EQ(manifest->releases.size(), 2u);
        EXPECT_EQ(manifest->releases[0].version, "1.2.0");
        EXPECT_EQ(manifest->releases[1].version, "1.3.0");
    }
}

TEST(ManifestPayload, OneBadReleaseRejectsTheWholeManifest)
{
    json bad = good_release();
    bad["sha256"] = std::string(64, 'A');
    json payload = good_payload();
    payload["releases"] = json::array({ good_release(), good_release(), bad, good_release() });
    EXPECT_EQ(error_of(read(payload)), "Bad release sha256.");
    // The releases are read before the policy: the first fault found is the release's.
    payload["updatePolicy"] = json::object();
    EXPECT_EQ(error_of(read(payload)), "Bad release sha256.");
}

// --- release rules -------------------------------------------------------------------

TEST(ManifestRelease, EveryRule)
{
    auto with = [](const char* key, json value) {
        json r = good_release();
        r[key] = value;
        return r;
    };
    auto without = [](const char* key) {
        json r = good_release();
        r.erase(key);
        return r;
    };
    json malformed_id_without_version = without("version");
    malformed_id_without_version["id"] = "XYZ";
    const std::string ok = "(success)";
    const std::string bad_name = "Release name must be a plain file name.";
    struct Case {
        const char* name;
        json release;
        std::string expected;
    };
    const Case cases[] = {
        { "good", good_release(), ok },
        { "not an object", json::array(), "Release is missing id." },
        { "no id", without("id"), "Release is missing id." },
        { "empty name", with("name", ""), "Release is missing name." },
        { "sha256 a number", with("sha256", 5), "Release is missing sha256." },
        { "no url", without("url"), "Release is missing url." },
        { "no version, bad id", malformed_id_without_version, "Release is missing version." },
        { "build null", with("build", nullptr), "Release is missing build." },
        { "id uppercase", with("id", "0F8FAD5B-D9CB-469F-A165-70867728950E"), "Bad release id." },
        { "id 35 bytes", with("id", "0f8fad5b-d9cb-469f-a165-70867728950"), "Bad release id." },
        { "id 36 dashes", with("id", std::string(36, '-')), ok },
        { "id with g", with("id", "0f8fad5b-d9cb-469f-a165-70867728950g"), "Bad release id." },
        { "sha256 uppercase", with("sha256", std::string(64, 'F')), "Bad release sha256." },
        { "sha256 with a dash", with("sha256", std::string(63, 'a') + "-"), "Bad release sha256." },
        { "sha256 65 digits", with("sha256", std::string(65, 'a')), "Bad release sha256." },
        { "name con.zip", with("name", "con.zip"), bad_name },
        { "name Lpt1", with("name", "Lpt1"), bad_name },
        { "name aux .zip", with("name", "aux .zip"), bad_name },
        { "name with a colon", with("name", "a:b.zip"), bad_name },
        { "name ending in a dot", with("name", "a.zip."), bad_name },
        { "name ending in a space", with("name", "a.zip "), bad_name },
        { "name with a slash", with("name", "dir/a.zip"), bad_name },
        { "name with a backslash", with("name", "dir\\a.zip"), bad_name },
        { "name ..", with("name", ".."), bad_name },
        { "name with a tab", with("name", "a\tb.zip"), bad_name },
        { "name with DEL",
            with("name",
                "a\x7f"
                "b.zip"),
            bad_name },
        { "name with U+0085",
            with("name",
                "a\xc2\x85"
                "b.zip"),
            bad_name },
        { "name with U+00A0",
            with("name",
                "a\xc2\xa0"
                "b.zip"),
            ok },
        { "name com10.zip", with("name", "com10.zip"), ok },
        { "name LPT0.zip", with("name", "LPT0.zip"), ok },
        { "name console.zip", with("name", "console.zip"), ok },
        { "name .hidden", with("name", ".hidden"), ok },
        { "url elsewhere", with("url", "https://evil.example/reverb.zip"),
            "Release URL origin mismatch: https://evil.example/reverb.zip" },
        { "url with the default port spelled out", with("url", "https://downloads.example.test:443/r.zip"), ok },
        { "url with the host in capitals", with("url", "https://DOWNLOADS.example.test/r.zip"), ok },
        { "url under plain http", with("url", "http://downloads.example.test/r.zip"),
            "Release URL origin mismatch: http://downloads.example.test/r.zip" },
        { "url on another port", with("url", "https://downloads.example.test:8443/r.zip"),
            "Release URL origin mismatch: https://downloads.example.test:8443/r.zip" },
        { "url on a longer host", with("url", "https://downloads.example.test.evil.example/r.zip"),
            "Release URL origin mismatch: https://downloads.example.test.evil.example/r.zip" },
        { "url with the origin as user name", with("url", "https://downloads.example.test@evil.example/r.zip"),
            "Release URL origin mismatch: https://downloads.example.test@evil.example/r.zip" },
        { "url unparseable", with("url", "https://downloads.example.test:99999/r.zip"),
            "Release URL origin mismatch: https://downloads.example.test:99999/r.zip" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        json release = c.release;
        EXPECT_EQ(error_of(next_manifest_release(release, OriginMatcher(origin))), c.expected);
    }
}

TEST(ManifestRelease, ReadsOptionalAndDefaultedFields)
{
    auto read_release = [](json r) {
        auto release = next_manifest_release(r, OriginMatcher(origin));
        EXPECT_TRUE(release) << release.error().message;
        return release.value_or(Release {});
    };
    Release full = read_release(good_release());
    EXPECT_EQ(full.id, "0f8fad5b-d9cb-469f-a165-70867728950e");
    EXPECT_EQ(full.name, "Halvex-Reverb-1.2.0.zip");
    EXPECT_EQ(full.url, "https://downloads.example.test/files/reverb-1.2.0.zip");
    EXPECT_EQ(full.build, "412");
    EXPECT_EQ(full.size, 1234u);
    EXPECT_EQ(full.display_name, "Halvex Reverb");
    EXPECT_EQ(full.card_id, "reverb");
    EXPECT_EQ(full.platform, "windows");
    EXPECT_EQ(full.arch, "x86_64");
    EXPECT_EQ(full.channel, "stable");

    json bare = good_release();
    for (const char* key : { "cardId", "cardName", "platform", "arch", "channel", "size" })
        bare.erase(key);
    Release defaults = read_release(bare);
    EXPECT_EQ(defaults.display_name, "Halvex");
    EXPECT_EQ(defaults.card_id, "");
    EXPECT_EQ(defaults.platform, "");
    EXPECT_EQ(defaults.arch, "");
    EXPECT_EQ(defaults.channel, "stable");
    EXPECT_FALSE(defaults.size);

    json names = bare;
    names["cardName"] = "";
    names["productName"] = "Halvex Delay";
    EXPECT_EQ(read_release(names).display_name, "Halvex Delay");
    names["productName"] = "";
    EXPECT_EQ(read_release(names).display_name, "");
    names["cardName"] = 5;
    names["productName"] = 5;
    EXPECT_EQ(read_release(names).display_name, "Halvex");

    json channel = bare;
    channel["channel"] = "";
    EXPECT_EQ(read_release(channel).channel, "");
    channel["channel"] = " Beta ";
    EXPECT_EQ(read_release(channel).channel, " Beta ");

    struct SizeCase {
        json value;
        std::optional<std::uint64_t> size;
    };
    const SizeCase sizes[] = {
        { 0, 0u },
        { -1, std::nullopt },
        { 1.5, std::nullopt },
        { "12", std::nullopt },
        { std::uint64_t { 18446744073709551615ull }, 18446744073709551615ull },
    };
    for (const auto& c : sizes) {
        json r = bare;
        r["size"] = c.value;
        EXPECT_EQ(read_release(r).size, c.size) << c.value.dump();
    }
}

TEST(ManifestClock, IsWholeMillisecondsNearTheSystemClock)
{
    std::int64_t a = unix_millis_now();
    EXPECT_GT(a, 1'600'000'000'000);
    EXPECT_LE(a, unix_millis_now());
}

}  // namespace
}  // namespace halvex
