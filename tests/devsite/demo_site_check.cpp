// The demo site of the run command, checked the way the program uses it: the
// demo accounts sign in, their manifests verify under the key the run build
// takes, and every release downloads with its size and digest, unpacks into
// its bundles and installs into the plug-in folders.

#include "catalog/catalog.hpp"
#include "catalog/version_order.hpp"
#include "downloads/partial.hpp"
#include "install/install.hpp"
#include "install/install_as_shown.hpp"
#include "manifest/manifest.hpp"
#include "platform/path_text.hpp"
#include "services/services.hpp"
#include "sign_in/memory_store.hpp"
#include "sign_in/password_sign_in.hpp"
#include "sign_in/saved_sign_in.hpp"
#include "support/platform_setup.hpp"
#include "support/temp_dir.hpp"
#include "website/service_config.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <nlohmann/json.hpp>
#include <set>

namespace halvex {
namespace {

// Two tests expect this exact name, so it must change together with the installer the demo site
// serves. Its version must stay above the 1.0.5 that the catalog test compares with.
const std::string manager_installer = "halvex-manager-1.0.6-setup.exe";

struct DemoSite {
    std::string origin;
    std::string key_pem;  // as the run build makes it from the key it is given
};

// The description file is read once, on the first call, and the reference stays valid until the
// program ends. A missing file aborts the whole run, because no test here can do anything without
// the site.
const DemoSite& demo_site()
{
    static const DemoSite site = [] {
        // Found relative to the test program, so the working directory does not matter.
        auto info_path = test::executable_dir().parent_path() / "devsite-demo" / "devsite.json";
        if (!test::present(info_path)) {
            std::fprintf(stderr, "no demo site running: %s is missing (ctest starts it with devsite_demo_start)\n",
                info_path.string().c_str());
            std::abort();
        }
        auto info = nlohmann::json::parse(test::read_file(info_path));
        // at() throws when a member is absent, so an incomplete description stops here and does
        // not turn into an empty key.
        std::string key = info.at("demo").at("manifest_key_base64").get<std::string>();
        // The port comes from the file, so nothing here fixes its number.
        return DemoSite { "http://127.0.0.1:" + std::to_string(info.at("http").get<int>()),
            "-----BEGIN PUBLIC KEY-----\n" + key + "\n-----END PUBLIC KEY-----\n" };
    }();
    return site;
}

// The defaults fit the "demo" account. A failed sign-in is recorded with EXPECT, since ASSERT
// cannot be used in a function that returns a value, and the caller goes on with an empty
// response.
TokenResponse sign_in(
    std::string_view identifier, std::string_view code = "", std::string_view password = "demo-password")
{
    auto answer = sign_in_with_password({ .origin = demo_site().origin,
        .client_id = "halvex-updater",
        .identifier = identifier,
        .password = password,
        .one_time_code = code });
    // The streamed message is evaluated only when the check fails, which is when error() exists.
    EXPECT_TRUE(answer) << identifier << ": " << answer.error().message;
    return answer ? *answer : TokenResponse {};
}

// A computer signed in to the demo site as "demo", with both plug-in folders.
struct DemoMachine {
    // Must stay the first member: both plug-in paths are built from it, and members are destroyed
    // in reverse order, so services is let go before the folder.
    test::TempDir root;
    std::filesystem::path clap = root / "CLAP";
    std::filesystem::path vst3 = root / "VST3";
    std::shared_ptr<Services> services;

    DemoMachine()
    {
        auto config = service_config_new({ .origin = demo_site().origin,
            .client_id = "halvex-updater",
            .manifest_key_pem = demo_site().key_pem,
            .manifest_key_id = "built-in" });
        EXPECT_TRUE(config) << config.error().message;
        // Only the data folder is made here; CLAP and VST3 are just named in the settings.
        std::filesystem::create_directories(root / "data");
        services = services_new(*config, root / "data", std::make_shared<test::MemoryStore>(), nullptr);
        Settings s;
        s.clap = { clap, true };
        s.vst3 = { vst3, true };
        s.vst3_auto = false;
        services->replace_settings(s);
        // Comes last because it needs the services, and releases() relies on the sign-in saved
        // here.
        auto saved = remember_sign_in(*services, sign_in("demo"));
        EXPECT_TRUE(saved) << saved.error().message;
    }

    // Returns an empty list after a failed fetch, with the failure already recorded.
    std::vector<Release> releases() const
    {
        auto manifest = fetch_manifest_signed_in(*services, ManifestChannel::All);
        EXPECT_TRUE(manifest) << manifest.error().message;
        return manifest ? manifest->releases : std::vector<Release> {};
    }
};

bool ends_with(std::string_view text, std::string_view end)
{
    // The length is compared first because the subtraction is unsigned: for a text of 3 characters
    // and an end of 7 it would wrap, and substr would throw.
    return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

// The accounts the README names; only the tester sees beta and alpha
// releases.
TEST(DemoSite, EachAccountGetsAManifestSignedWithTheDemoKey)
{
    struct Row {
        const char* identifier;
        const char* code;
        const char* password;
        bool tester;
        std::set<std::string> channels;
    };
    // The third password holds a character outside ASCII, four bytes in UTF-8, which has to reach
    // the site unchanged.
    const Row rows[] = {
        { "demo", "", "demo-password", true, { "alpha", "beta", "stable" } },
        { "demo-mfa", "123456", "demo-password", false, { "stable" } },
        { "demo-emoji", "", "p\U0001F39Bss-word", false, { "stable" } },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.identifier);
        TokenResponse answer = sign_in(row.identifier, row.code, row.password);
        // Goes past Services and uses the token and device id of the same sign-in. Each account
        // asks for all channels, so a difference in the result comes from the account and not from
        // the request.
        auto manifest = fetch_verified_manifest({ .origin = demo_site().origin,
            .access_token = answer.access_token,
            .key_pem = demo_site().key_pem,
            .source_check = "removed",
            .channel = ManifestChannel::All,
            .device_id = answer.device_id });
        ASSERT_TRUE(manifest) << manifest.error().message;
        EXPECT_EQ(manifest->tester, row.tester);
        std::set<std::string> channels;
        for (const auto& r : manifest->releases)
            channels.insert(r.channel);
        // Whole sets are compared: a beta release shown to a stable account fails, and so does a
        // channel the tester lacks.
        EXPECT_EQ(channels, row.channels);
    }
}

TEST(DemoSite, EveryReleaseDownloadsWithItsSizeAndDigestAndUnpacksIntoItsBundles)
{
    DemoMachine machine;
    auto releases = machine.releases();
    ASSERT_FALSE(releases.empty());
    // This set and the flag below gather over all releases and are checked after the loop, so the
    // demo data must contain each case at least once.
    std::set<std::string> formats;
    bool vst3_only = false;
    for (const auto& r : releases) {
        SCOPED_TRACE(r.name);
        // The download checks the size only when the manifest declares one.
        EXPECT_TRUE(r.size.has_value());
        auto staged = fetch_and_stage_release(*machine.services, r, ignore_download_progress());
        ASSERT_TRUE(staged) << staged.error().message;
        // The manager is a plain installer that stays one file, so the bundle checks below do not
        // apply to it.
        if (r.card_id == "manager") {
            EXPECT_EQ(staged->kind(), StageKind::SingleFile);
            EXPECT_EQ(staged->names(), std::vector<std::string> { manager_installer });
            continue;
        }
        // The double ending is tested first, since cutting at the last dot would make ".gz" of
        // ".tar.gz".
        formats.insert(ends_with(r.name, ".tar.gz") ? ".tar.gz" : r.name.substr(r.name.rfind('.')));
        EXPECT_EQ(staged->kind(), StageKind::Extracted);
        const std::string clap = r.display_name + ".clap";
        const std::string vst3 = r.display_name + ".vst3";
        auto names = staged->names();
        // The CLAP bundle is optional and the VST3 bundle is not; a release with CLAP alone fails.
        EXPECT_TRUE(names == (std::vector<std::string> { clap, vst3 }) || names == std::vector<std::string> { vst3 })
            << testing::PrintToString(names);
        vst3_only = vst3_only || names.size() == 1;
        auto contents = staged->folder() / platform::path_from_utf8(vst3) / "Contents";
        // In a VST3 bundle the Windows binary lies under Contents/x86_64-win and bears the name of
        // the bundle itself.
        EXPECT_TRUE(test::present(contents / "x86_64-win" / platform::path_from_utf8(vst3)));
        auto info = nlohmann::json::parse(test::read_file(contents / "Resources" / "moduleinfo.json"), nullptr, false);
        // A missing version reads as empty text and fails the comparison. A match ties the
        // archive's content to the release that was asked for.
        EXPECT_EQ(info.value("Version", ""), r.version);
    }
    EXPECT_EQ(formats, (std::set<std::string> { ".tar.gz", ".zip" }));
    EXPECT_TRUE(vst3_only) << "no product comes as VST3 only";
}

TEST(DemoSite, TheCatalogOffersStableReleasesAndAManagerUpdate)
{
    DemoMachine machine;
    auto releases = machine.releases();
    // The empty second argument means that nothing is installed, which is why each entry below is
    // expected to offer Install.
    auto catalog = build_catalog(releases, {}, "windows", "x86_64");
    std::size_t listed = 0;
    // Points into catalog, which must not change while the map is in use.
    std::map<std::string, const CatalogEntry*> by_key;
    for (const auto& entry : catalog) {
        listed += entry.versions.size();
        by_key[entry.key] = &entry;
    }
    // Every release is for this computer and its own version of its product.
    EXPECT_EQ(listed, releases.size());
    // The lookup below would insert a null pointer for an absent key, so the test has to end here
    // in that case.
    ASSERT_TRUE(by_key.contains("manager"));
    const Release& update = by_key["manager"]->offered;
    EXPECT_EQ(update.name, manager_installer);
    EXPECT_EQ(update.display_name, "Halvex Manager");
    EXPECT_EQ(compare_versions(update.version, "1.0.5"), std::strong_ordering::greater);
    EXPECT_GE(catalog.size(), 4u);
    for (const auto& entry : catalog) {
        SCOPED_TRACE(entry.key);
        EXPECT_EQ(entry.offer, OfferState::Install);
        // This account also receives alpha and beta releases, yet the release offered must be a
        // stable one.
        EXPECT_EQ(entry.offered.channel, "stable");
        if (entry.key != "manager") {
            EXPECT_GE(entry.versions.size(), 3u);
        }
    }
}

TEST(DemoSite, TheOfferedReleasesInstallIntoThePluginFolders)
{
    DemoMachine machine;
    for (const auto& entry : build_catalog(machine.releases(), {}, "windows", "x86_64")) {
        if (entry.key == "manager") continue;
        SCOPED_TRACE(entry.key);
        auto record
            = test::install_as_shown(*machine.services, entry, entry.offered, false, ignore_download_progress());
        ASSERT_TRUE(record) << record.error().message;
        EXPECT_EQ(record->version, entry.offered.version);
        // What the archive holds lands in the folder of its format, and nowhere else.
        std::set<std::filesystem::path> expected;
        // Built from what is on disk and compared with what the record lists, so a bundle missing
        // from the record fails the test. A product without CLAP simply adds no such path.
        for (const auto& format : { std::pair { machine.clap, ".clap" }, std::pair { machine.vst3, ".vst3" } }) {
            auto bundle = format.first / platform::path_from_utf8(entry.display_name + format.second);
            if (test::present(bundle)) expected.insert(bundle);
        }
        // A set, because the order in which the bundles were placed does not matter.
        std::set<std::filesystem::path> placed;
        for (const auto& p : record->placed)
            placed.insert(p.installed);
        EXPECT_EQ(placed, expected);
        auto binary = machine.vst3 / platform::path_from_utf8(entry.display_name + ".vst3") / "Contents" / "x86_64-win"
            / platform::path_from_utf8(entry.display_name + ".vst3");
        // The demo binaries contain their version as text, so finding it shows that the offered
        // version was installed and not another one.
        EXPECT_NE(test::read_file(binary).find(entry.offered.version), std::string::npos);
    }
}

}  // namespace
}  // namespace halvex
