// The manifest under the saved sign-in: the refresh's fetch (which migrates
// and forgets) and the periodic check's (which only reads), against the local
// website.

#include "services/saved_sign_in_store.hpp"
#include "sign_in/memory_store.hpp"
#include "sign_in/saved_sign_in.hpp"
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

// Asks the local website to issue a token shaped by the given options. The checks here don't stop
// the test: on a failed request they record the failure and the caller goes on with an empty
// string.
std::string website_token(const json& options)
{
    auto reply = post_json(test::devsite().http_origin(), "/test/manifest/token", options, 5s);
    EXPECT_TRUE(reply) << reply.error().message;
    std::string token = reply ? reply->value.value("access_token", "") : "";
    EXPECT_FALSE(token.empty());
    return token;
}

// The saved entries and the services that read them, new for each test. Both hold the same store,
// so a test can change an entry between two fetches and the next fetch sees it.
struct Signed {
    std::shared_ptr<test::MemoryStore> store = std::make_shared<test::MemoryStore>();
    std::shared_ptr<Services> services;

    Signed()
    {
        ServiceConfig config { test::devsite().http_origin(), "halvex-updater", test::devsite().manifest_key_pem,
            "built-in", "removed" };
        services = services_new(config, "/unused", store, nullptr);
    }
    // Puts the record straight into the map rather than through write_entry, replacing whatever
    // was saved before. Nothing is logged and no injected failure can get in the way.
    void save(const SavedSignIn& record) { store->entries[std::string(main_entry)] = saved_sign_in_json(record); }
};

std::int64_t now_ms()
{
    return sign_in_clock_ms();
}

TEST(ManifestAccess, SignedInFetchSendsTheSavedTokenAndDevice)
{
    Signed s;
    // The expiry lies an hour ahead (3,600,000 ms), so the local expiry check passes and the fetch
    // goes on to the website with both token and device.
    s.save({ now_ms() + 3'600'000, website_token({ { "device", "dev-7" } }), "dev-7" });
    auto manifest = fetch_manifest_signed_in(*s.services, ManifestChannel::Stable);
    ASSERT_TRUE(manifest) << manifest.error().message;
    EXPECT_FALSE(manifest->releases.empty());

    // A saved device that is not the token's is caught by the device check.
    s.save({ std::nullopt, website_token({ { "device", "dev-7" } }), "dev-8" });
    auto wrong = fetch_manifest_signed_in(*s.services, ManifestChannel::Stable);
    ASSERT_FALSE(wrong);
    EXPECT_EQ(wrong.error().kind, ErrorKind::Catalog);
}

TEST(ManifestAccess, NoOrExpiredSignIn)
{
    Signed s;
    auto none = fetch_manifest_signed_in(*s.services, ManifestChannel::All);
    ASSERT_FALSE(none);
    EXPECT_EQ(none.error(), AppError::catalog("Sign in first."));
    // With nothing saved, the two fetches word the refusal differently: the signed-in one says
    // "Sign in first.", while the periodic one is recognised by its code.
    EXPECT_EQ(fetch_manifest_from_entry(*s.services).error().code, "unauthorized");

    const AppError expired = AppError::catalog("unauthorized", "Your sign-in expired. Sign in again.");
    // One millisecond in the past is enough to count as expired. The token itself was only just
    // issued, so the refusal comes from the saved expiry and not from the website.
    s.save({ now_ms() - 1, website_token(json::object()), std::nullopt });
    // The periodic check leaves the entries; the refresh forgets them.
    EXPECT_EQ(fetch_manifest_from_entry(*s.services).error(), expired);
    // The order matters: the periodic check has to run first, because the signed-in fetch deletes
    // the entry and would leave it nothing to judge.
    EXPECT_TRUE(s.store->entries.contains(main_entry));
    EXPECT_EQ(fetch_manifest_signed_in(*s.services, ManifestChannel::All).error(), expired);
    EXPECT_FALSE(s.store->entries.contains(main_entry));
}

TEST(ManifestAccess, OlderSavedFormIsMigratedOnlyByTheSignedInFetch)
{
    Signed s;
    std::string token = website_token({ { "prefix", "halvex_" }, { "device", "dev-3" } });
    ASSERT_TRUE(token.starts_with("halvex_"));
    // The older form is the bare token. The blanks around it show two things below: the periodic
    // check must keep them byte for byte, and the migration must trim them.
    s.store->entries[std::string(main_entry)] = "  " + token + "\n";
    s.store->entries[std::string(device_entry)] = "dev-3";

    // Must come before the signed-in fetch, which rewrites the entry into a form this check
    // accepts.
    EXPECT_EQ(fetch_manifest_from_entry(*s.services).error().code, "unauthorized");
    EXPECT_EQ(s.store->entries.at(std::string(main_entry)), "  " + token + "\n");  // untouched

    auto manifest = fetch_manifest_signed_in(*s.services, ManifestChannel::All);
    ASSERT_TRUE(manifest) << manifest.error().message;
    auto migrated = parse_saved_sign_in(s.store->entries.at(std::string(main_entry)));
    ASSERT_TRUE(migrated);
    EXPECT_EQ(migrated->token, token);
    EXPECT_EQ(migrated->device_id, "dev-3");
    // The device now lives inside the main record, so its side entry has to be gone.
    EXPECT_FALSE(s.store->entries.contains(device_entry));

    // Now in the current form, the periodic check reads it too.
    auto periodic = fetch_manifest_from_entry(*s.services);
    ASSERT_TRUE(periodic) << periodic.error().message;
}

TEST(ManifestAccess, ATokenTheWebsiteNoLongerKnowsIsUnauthorized)
{
    Signed s;
    // A record without an expiry never expires locally, so this token does reach the website and
    // the refusal is the website's own.
    s.save({ std::nullopt, "mt-revoked-long-ago", std::nullopt });
    auto refused = fetch_manifest_from_entry(*s.services);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().code, "unauthorized");
    EXPECT_EQ(refused.error().kind, ErrorKind::Catalog);
}

}  // namespace
}  // namespace halvex
