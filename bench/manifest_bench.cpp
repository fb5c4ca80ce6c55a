// Verifying and reading a signed manifest of 5,000 releases and building its
// catalog against 200 installed records, next to nlohmann parsing the same
// payload JSON alone.

#include "catalog/catalog.hpp"
#include "manifest/manifest.hpp"
#include "text/json.hpp"
#include "website/website_origin.hpp"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <optional>
#include <sodium.h>
#include <string>
#include <vector>

using namespace halvex;
using nlohmann::json;

namespace {

constexpr int release_count = 5000;
constexpr int record_count = 200;
constexpr int rounds = 30;
constexpr std::string_view origin = "https://downloads.example.test";
// A fixed time in milliseconds, used both as the payload's issuedAt and as the verifier's current
// time, so the result does not depend on the day of the run.
constexpr std::int64_t now = 1'700'000'000'000;

// libsodium's length counts the closing NUL, which the last resize cuts off: 3 bytes need 5
// characters of buffer and leave 4 of text.
std::string base64(std::string_view bytes, int variant)
{
    std::string out(sodium_base64_encoded_len(bytes.size(), variant), '\0');
    sodium_bin2base64(
        out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), variant);
    out.resize(out.size() - 1);
    return out;
}

// Fills from the right in lower case and keeps the leading zeros, so hex(255, 8) is "000000ff".
// Digits beyond the width are dropped.
std::string hex(unsigned n, int width)
{
    std::string out(width, '0');
    for (int i = width - 1; i >= 0 && n; --i, n >>= 4)
        out[i] = "0123456789abcdef"[n & 15];
    return out;
}

// Makes 500 products of 10 versions each. Release 1234 is product 234, version 1.2.2-beta.1, in
// channel beta for windows-arm64. As 500 divides by both 4 and 5, all versions of a product share
// one channel, platform and architecture.
json release_json(int i)
{
    static const char* platforms[] = { "windows", "windows-x64", "macos", "linux", "windows-arm64" };
    static const char* archs[] = { "x86_64", "amd64", "universal", "x86_64", "arm64" };
    static const char* channels[] = { "stable", "stable", "beta", "alpha" };
    int product = i % 500;
    int version = i / 500;
    // The id has the 8-4-4-4-12 shape, 36 characters. The digest's first part multiplies in
    // unsigned arithmetic, which wraps without undefined behaviour; the odd factor keeps the
    // products distinct, and 8 plus 56 characters make 64.
    return {
        { "id", hex(i, 8) + "-0000-4000-8000-" + hex(i, 12) },
        { "name", "Halvex-Product-" + std::to_string(product) + "-" + std::to_string(version) + ".zip" },
        { "sha256", hex(i * 2654435761u, 8) + std::string(56, 'a') },
        { "url", std::string(origin) + "/files/" + std::to_string(i) + ".zip" },
        { "version", "1." + std::to_string(version) + "." + std::to_string(i % 7) + (i % 4 == 2 ? "-beta.1" : "") },
        { "build", std::to_string(1000 + i) },
        { "cardId", "product-" + std::to_string(product) },
        { "cardName", "Halvex Product " + std::to_string(product) },
        { "platform", platforms[i % 5] },
        { "arch", archs[i % 5] },
        { "channel", channels[i % 4] },
        { "size", 10'000'000 + i },
    };
}

template <typename F> double elapsed_ms(F&& work)
{
    auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// Takes a copy, so sorting leaves the caller's order alone. For an even count it picks the upper
// middle value: index 15 of 30. The list must not be empty.
double median(std::vector<double> times)
{
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

}  // namespace

int main()
{
    // Has to run before the other libsodium calls. It returns 1 when the library is already set
    // up, so only a negative value is a failure.
    if (sodium_init() < 0) return 1;
    std::array<unsigned char, 32> seed;
    // A constant seed gives the same key pair, and as Ed25519 signing is deterministic also the
    // same signature, in each run.
    seed.fill(7);
    std::array<unsigned char, 32> pk;
    std::array<unsigned char, 64> sk;
    crypto_sign_seed_keypair(pk.data(), sk.data(), seed.data());
    // The explicit length of 12 is needed because the literal holds a zero byte, where a plain C
    // string would end. With the 32-byte key this makes 44 bytes.
    std::string der
        = std::string("\x30\x2a\x30\x05\x06\x03\x2b\x65\x70\x03\x21\x00", 12) + std::string(pk.begin(), pk.end());
    std::string pem
        = "-----BEGIN PUBLIC KEY-----\n" + base64(der, sodium_base64_VARIANT_ORIGINAL) + "\n-----END PUBLIC KEY-----\n";

    json releases = json::array();
    for (int i = 0; i < release_count; ++i)
        releases.push_back(release_json(i));
    // The device and issuedAt here must agree with what is passed to verify_manifest_body below.
    json payload = { { "schemaVersion", 1 }, { "releases", releases }, { "issuedAt", now },
        { "device", "bench-device" }, { "access", { { "tester", true } } },
        { "updatePolicy",
            { { "verifyHash", true }, { "installAtSafeRestart", true }, { "atomicReplacement", true },
                { "rollbackRequired", true } } } };
    std::string payload_text = payload.dump();
    std::string payload_field = base64(payload_text, sodium_base64_VARIANT_URLSAFE_NO_PADDING);
    std::string signature(64, '\0');
    // The signature covers the base64url text, not the JSON inside it, so the field must go into
    // the body exactly as signed. The length pointer may be null because an Ed25519 signature is
    // 64 bytes.
    crypto_sign_detached(reinterpret_cast<unsigned char*>(signature.data()), nullptr,
        reinterpret_cast<const unsigned char*>(payload_field.data()), payload_field.size(), sk.data());
    std::string body = json {
        { "algorithm", "Ed25519" }, { "payload", payload_field },
        { "signature", base64(signature, sodium_base64_VARIANT_URLSAFE_NO_PADDING) }
    }.dump();

    std::vector<InstalledRecord> records;
    for (int i = 0; i < record_count; ++i) {
        InstalledRecord r;
        // The numbers run 0, 3, 6 up to 597 without a repeat. Products end at 499, so the 33
        // records from i = 167 on match no release.
        r.key = "product-" + std::to_string(i * 3 % 600);  // some without any release
        r.name = "Halvex Product " + std::to_string(i);
        r.version = "1.0." + std::to_string(i % 5);
        r.channel = "stable";
        r.side = i % 10 == 0;
        records.push_back(std::move(r));
    }

    std::size_t entries = 0;
    std::size_t parsed = 0;
    // The full path from body to catalog. A refusal ends the run, so the time of a failed
    // verification cannot enter the median.
    auto ours_once = [&] {
        auto manifest = verify_manifest_body(body, pem, "bench-device", origin, now);
        if (!manifest) {
            std::fprintf(stderr, "verification failed: %s\n", manifest.error().message.c_str());
            std::exit(1);
        }
        entries = build_catalog(manifest->releases, records, "windows", "x86_64").size();
    };
    // Starts from the bare payload text, so the peer has no base64, signature or catalog work to
    // do.
    auto peer_once = [&] { parsed = json::parse(payload_text)["releases"].size(); };
    // Interleaved, so that a busy machine slows both sides alike.
    std::vector<double> ours_times, peer_times;
    for (int i = 0; i < rounds; ++i) {
        ours_times.push_back(elapsed_ms(ours_once));
        peer_times.push_back(elapsed_ms(peer_once));
    }
    double ours = median(ours_times);
    double peer = median(peer_times);

    // Where our time goes, stage by stage, each from the previous one's result.
    std::vector<double> envelope_parse, envelope_verify, payload_read, catalog;
    for (int i = 0; i < rounds; ++i) {
        // Each result is declared outside its timed lambda, so it lives on for the next stage and
        // its destruction is not timed. The unchecked dereferences rely on the loop above having
        // accepted this same body.
        std::optional<json> envelope;
        envelope_parse.push_back(elapsed_ms([&] { envelope = *parse_json(body); }));
        std::optional<json> verified;
        envelope_verify.push_back(elapsed_ms([&] { verified = *verify_manifest_envelope(*envelope, pem); }));
        envelope.reset();
        std::optional<VerifiedManifest> manifest;
        // The verified tree is moved because nothing reads it afterwards, which avoids timing a
        // copy of 5,000 releases.
        payload_read.push_back(
            elapsed_ms([&] { manifest = *read_manifest_payload(std::move(*verified), origin, now); }));
        catalog.push_back(
            elapsed_ms([&] { entries = build_catalog(manifest->releases, records, "windows", "x86_64").size(); }));
    }

    std::printf("manifest: %d releases, %zu-byte body, %d records -> %zu catalog entries (%zu parsed)\n", release_count,
        body.size(), record_count, entries, parsed);
    std::printf("verify + read + catalog: %.2f ms (median of %d)\n", ours, rounds);
    std::printf("nlohmann parse alone:    %.2f ms (median of %d)\n", peer, rounds);
    // Above 1 means that our whole path takes longer than the parse alone: 30 ms against 20 ms
    // prints 1.50.
    std::printf("ratio: %.2f\n", ours / peer);
    // Each stage has its own median, so the four need not add up to the total above.
    std::printf("stages (medians): envelope JSON %.2f ms, base64url + Ed25519 + payload JSON %.2f ms, "
                "releases %.2f ms, catalog %.2f ms\n",
        median(envelope_parse), median(envelope_verify), median(payload_read), median(catalog));
    return 0;
}
