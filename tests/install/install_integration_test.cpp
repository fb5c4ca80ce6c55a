// An install from the local website end to end: the saved sign-in's token,
// the signed manifest, the download with its checks, staging, the journaled
// placement and the records.

#include "downloads/recording_progress.hpp"
#include "install/install.hpp"
#include "install/install_as_shown.hpp"
#include "local_state/registry.hpp"
#include "services/services.hpp"
#include "sign_in/memory_store.hpp"
#include "sign_in/saved_sign_in.hpp"
#include "support/devsite.hpp"
#include "support/temp_dir.hpp"
#include "website/json_requests.hpp"
#include "website/service_config.hpp"
#include "website/website_requests.hpp"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace halvex {
namespace {

using namespace std::chrono_literals;

CatalogEntry product(std::string key, std::string name)
{
    CatalogEntry entry;
    entry.key = std::move(key);
    entry.display_name = std::move(name);
    return entry;
}

struct SignedInMachine {
    test::TempDir root;
    std::filesystem::path data = root / "data";
    std::filesystem::path clap = root / "CLAP";
    std::filesystem::path vst3 = root / "VST3";
    // Shared with the services, so a test can swap the saved token after they have been built.
    std::shared_ptr<test::MemoryStore> store = std::make_shared<test::MemoryStore>();
    std::shared_ptr<Services> services;

    // `manifest_options` steer the website's manifest for this sign-in
    // (tools/devsite/routes/manifest.js).
    explicit SignedInMachine(const nlohmann::json& manifest_options = nlohmann::json::object())
    {
        const auto& site = test::devsite();
        auto reply = post_json(site.http_origin(), "/test/manifest/token", manifest_options, 5s);
        EXPECT_TRUE(reply) << reply.error().message;
        std::string token = reply ? reply->value.value("access_token", "") : "";
        store->entries[std::string(main_entry)] = saved_sign_in_json({ std::nullopt, token, std::nullopt });
        auto config = service_config_new({ .origin = site.http_origin(),
            .client_id = "halvex-updater",
            .manifest_key_pem = site.manifest_key_pem,
            .manifest_key_id = "built-in" });
        EXPECT_TRUE(config) << config.error().message;
        std::filesystem::create_directories(data);
        services = services_new(*config, data, store, nullptr);
        Settings s;
        s.clap = { clap, true };
        s.vst3 = { vst3, true };
        s.vst3_auto = false;
        services->replace_settings(s);
    }

    // Fetches the manifest with the saved token and picks one release by card and version. It
    // returns a value, so failures are reported with EXPECT and a default Release comes back; a
    // caller that needs a real one has to check it.
    Release release(const std::string& card_id, const std::string& version)
    {
        auto manifest = fetch_manifest_signed_in(*services, ManifestChannel::All);
        EXPECT_TRUE(manifest) << manifest.error().message;
        if (!manifest) return {};
        auto it = std::find_if(manifest->releases.begin(), manifest->releases.end(),
            [&](const Release& r) { return r.card_id == card_id && r.version == version; });
        EXPECT_NE(it, manifest->releases.end());
        return it == manifest->releases.end() ? Release {} : *it;
    }

    std::vector<std::string> staging_names() const { return test::folder_names(data / "staging"); }
};

TEST(InstallFromWebsite, TheSignedReleaseIsDownloadedVerifiedAndPlaced)
{
    SignedInMachine m;
    Release release = m.release("reverb", "1.2.0");
    ASSERT_FALSE(release.url.empty());
    test::RecordingProgress progress;

    auto record = test::install_as_shown(*m.services, product("reverb", "Halvex Reverb"), release, false, progress);
    ASSERT_TRUE(record) << record.error().message;

    EXPECT_EQ(test::read_file(m.clap / "Halvex Reverb.clap"), "Halvex Reverb 1.2.0 (412) CLAP\n");
    EXPECT_EQ(test::read_file(m.vst3 / "Halvex Reverb.vst3" / "Contents" / "x86_64-win" / "Halvex Reverb.vst3"),
        "Halvex Reverb 1.2.0 (412) VST3\n");
    EXPECT_EQ(record->version, "1.2.0");
    EXPECT_EQ(record->build, "412");
    EXPECT_EQ(record->channel, "stable");
    EXPECT_EQ(record->placed,
        (std::vector<PlacedBundle> {
            { m.clap / "Halvex Reverb.clap", std::nullopt }, { m.vst3 / "Halvex Reverb.vst3", std::nullopt } }));
    auto records = read_installed_records(m.data);
    ASSERT_TRUE(records);
    EXPECT_EQ(*records, std::vector<InstalledRecord> { *record });

    // The verified file stays in the cache; the stage folder and the partial
    // file are gone.
    EXPECT_EQ(m.staging_names(), std::vector<std::string> { release.sha256 + ".bin" });
    ASSERT_TRUE(release.size);
    EXPECT_EQ(progress.reports.back(), (test::ProgressReport { *release.size, true, *release.size }));
}

TEST(InstallFromWebsite, AFileThatFailsItsDigestInstallsNothing)
{
    // The website signs a digest its file does not have.
    SignedInMachine m({ { "scenario", "release" }, { "fields", { { "sha256", std::string(64, 'a') } } } });
    Release release = m.release("reverb", "1.2.0");
    auto record = test::install_as_shown(
        *m.services, product("reverb", "Halvex Reverb"), release, false, ignore_download_progress());
    ASSERT_FALSE(record);
    EXPECT_EQ(record.error(), AppError::download("SHA-256 mismatch. File discarded, nothing installed."));
    EXPECT_FALSE(test::present(m.clap / "Halvex Reverb.clap"));
    EXPECT_FALSE(test::present(m.vst3 / "Halvex Reverb.vst3"));
    EXPECT_TRUE(m.staging_names().empty());
    auto records = read_installed_records(m.data);
    ASSERT_TRUE(records);
    EXPECT_TRUE(records->empty());
}

TEST(InstallFromWebsite, ASignedOutWebsiteAnswersUnauthorized)
{
    SignedInMachine m;
    Release release = m.release("delay", "2.0.0");
    // The website forgot this token after the manifest was fetched.
    m.store->entries[std::string(main_entry)] = saved_sign_in_json({ std::nullopt, "revoked-token", std::nullopt });
    auto record = test::install_as_shown(
        *m.services, product("delay", "Halvex Delay"), release, false, ignore_download_progress());
    ASSERT_FALSE(record);
    EXPECT_EQ(
        record.error(), AppError::download("unauthorized", "Your sign-in expired or was revoked. Sign in again."));
}

}  // namespace
}  // namespace halvex
