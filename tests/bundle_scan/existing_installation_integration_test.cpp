// The whole search against the local website: the signed manifest of a fresh
// sign-in, the catalog, the staged release, both plug-in folders and the
// records.

#include "bundle_scan/existing_installation.hpp"
#include "local_state/registry.hpp"
#include "platform/fs.hpp"
#include "platform/path_text.hpp"
#include "services/saved_sign_in_store.hpp"
#include "services/services.hpp"
#include "sign_in/memory_store.hpp"
#include "support/archive_writer.hpp"
#include "support/devsite.hpp"
#include "support/platform_setup.hpp"
#include "support/temp_dir.hpp"
#include "text/base64.hpp"
#include "website/json_requests.hpp"
#include "website/website_requests.hpp"

#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace halvex {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using nlohmann::json;

// The archive served unless a test passes its own. write_synth_vst3 must write the same names and
// bytes as the two entries under Synth.vst3, or the tests that expect a match find nothing.
const std::vector<test::ZipMember> synth_release_members = {
    { .name = "Synth.vst3/Contents/Info.plist", .data = "<plist/>" },
    { .name = "Synth.vst3/Contents/x86_64-win/Synth.vst3", .data = "MZ vst3 binary" },
    { .name = "Synth.clap", .data = "MZ clap binary" },
    { .name = "readme.txt", .data = "not a bundle" },
};

// `root` is the bundle folder itself, so the test chooses its name, letter case included.
void write_synth_vst3(const fs::path& root)
{
    fs::create_directories(root / "Contents" / "x86_64-win");
    test::write_file(root / "Contents" / "Info.plist", "<plist/>");
    test::write_file(root / "Contents" / "x86_64-win" / "Synth.vst3", "MZ vst3 binary");
}

// A signed-in account whose manifest offers the product "synth" as one
// release, whose file the website serves.
struct Search {
    // Declared first because the paths below are initialised from it, in order of declaration.
    test::TempDir dir;
    fs::path data = dir / "data";
    fs::path clap = dir / "clap";
    fs::path vst3 = dir / "vst3";
    std::shared_ptr<test::MemoryStore> store = std::make_shared<test::MemoryStore>();
    std::shared_ptr<Services> services;
    std::string archive;

    // The archive has to be built before sign_in() at the end of the body uploads it. With
    // `vst3_on` false the VST3 folder still exists and is still named in the settings, but is no
    // target.
    explicit Search(const std::vector<test::ZipMember>& release = synth_release_members, bool vst3_on = true)
        : archive(test::build_zip(release))
    {
        for (const auto& folder : { data, clap, vst3 })
            fs::create_directories(folder);
        // Address and manifest key come from the same local website that issues the manifest.
        ServiceConfig config { test::devsite().http_origin(), "halvex-updater", test::devsite().manifest_key_pem,
            "built-in", "removed" };
        services = services_new(config, data, store, nullptr);
        Settings settings;
        settings.clap = { clap, true };
        settings.vst3 = { vst3, vst3_on };
        settings.vst3_auto = false;
        services->replace_settings(settings);
        sign_in();
    }

    // `changes` replace fields of the release the manifest lists.
    void sign_in(const json& changes = json::object())
    {
        // ctest runs each case in a process of its own, in parallel with the
        // others: the uploaded name must be the case's own.
        static std::atomic<int> counter { 0 };
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // The counter separates uploads within one test. A test that signs in again after the
        // constructor uploads names ending in "-0.zip" and "-1.zip" when it has the process to
        // itself.
        std::string file = std::string(info->name()) + "-" + std::to_string(counter++) + ".zip";
        auto uploaded = post_json(test::devsite().http_origin(), "/test/bundle-files/" + file,
            json { { "base64", base64_encode(archive) } }, 5s);
        // A fatal assertion returns from this function only; the calling test goes on with
        // whatever the store held before.
        ASSERT_TRUE(uploaded) << uploaded.error().message;
        // Path, size and hash are taken from the website's reply, so the manifest agrees with the
        // served file unless `changes` says otherwise.
        const json& at = uploaded->value;
        json fields { { "cardId", "synth" }, { "cardName", "Halvex Synth" }, { "version", "3.1.0" }, { "build", "77" },
            { "channel", "stable" }, { "name", "Synth-3.1.0.zip" }, { "sha256", at["sha256"] }, { "size", at["size"] },
            { "url", test::devsite().http_origin() + at["path"].get<std::string>() } };
        // update() overwrites fields of the same name and keeps the rest, so passing "sha256"
        // alone is enough to make just the hash wrong.
        fields.update(changes);
        auto token = post_json(test::devsite().http_origin(), "/test/manifest/token",
            json { { "scenario", "release" }, { "fields", fields } }, 5s);
        ASSERT_TRUE(token) << token.error().message;
        // Writing the entry straight into the store stands for a finished sign-in and replaces an
        // earlier one. Only the access token is given; the fields on either side of it stay empty.
        store->entries[std::string(main_entry)]
            = saved_sign_in_json({ std::nullopt, token->value.value("access_token", ""), std::nullopt });
    }

    // The stage folders in the download folder (the verified cache files
    // stay there).
    std::vector<fs::path> stage_folders() const
    {
        std::vector<fs::path> stages;
        // A folder that is missing or cannot be listed counts as having no stages, so the check in
        // run() also holds for searches that end before staging.
        for (const auto& name : platform::list_directory(data / "staging").value_or(std::vector<fs::path> {}))
            if (platform::path_display(name).starts_with("stage-")) stages.push_back(name);
        return stages;
    }

    // Stage folders are checked after failed searches too, so the tests that call this also prove
    // the clean-up. Only the key of the entry is filled in, so the release details in a result
    // cannot have come from it.
    Result<ExistingInstallation> run(std::string key = "synth")
    {
        CatalogEntry entry;
        entry.key = std::move(key);
        auto result = find_existing_installation(*services, entry);
        EXPECT_TRUE(stage_folders().empty()) << "stage folder left behind";
        return result;
    }
};

TEST(ExistingInstallation, IdenticalBundleIsFoundWithTheOfferedRelease)
{
    Search s;
    write_synth_vst3(s.vst3 / "Synth.vst3");
    auto result = s.run();
    ASSERT_TRUE(result) << result.error().message;
    EXPECT_EQ(result->release.version, "3.1.0");
    EXPECT_EQ(result->release.display_name, "Halvex Synth");
    // The release also holds Synth.clap, but no copy of that was placed, so one bundle is expected
    // and not two.
    ASSERT_EQ(result->bundles.size(), 1u);
    // Name, version, build and channel are those of the manifest fields in sign_in(). The path is
    // where the bundle was found, not its staged copy.
    EXPECT_EQ(result->bundles[0],
        (FoundBundle { s.vst3 / "Synth.vst3", "Synth.vst3", "synth", "Halvex Synth", "3.1.0", "77", "stable",
            PluginFormat::Vst3 }));
}

TEST(ExistingInstallation, VstFolderIsLeftAloneWhenVstIsNoTarget)
{
    Search s(synth_release_members, false);
    write_synth_vst3(s.vst3 / "Synth.vst3");
    test::write_file(s.clap / "Synth.clap", "MZ clap binary");
    auto result = s.run();
    ASSERT_TRUE(result) << result.error().message;
    // The VST3 copy is identical too and would make this two; only the setting leaves it out.
    ASSERT_EQ(result->bundles.size(), 1u);
    EXPECT_EQ(result->bundles[0].format, PluginFormat::Clap);
}

TEST(ExistingInstallation, LookalikesAreNotFoundAndNothingFoundIsSuccess)
{
    Search s;
    // The inner binary is still called "Synth.vst3", so the case of one letter in the outer folder
    // name is the only difference.
    write_synth_vst3(s.vst3 / "synth.vst3");
    test::write_file(s.clap / "Synth.clap", "MZ clap binary, patched");
    auto result = s.run();
    ASSERT_TRUE(result) << result.error().message;
    EXPECT_TRUE(result->bundles.empty());
    // Success alone does not mean that something was found: the offered release is reported either
    // way, and a caller has to look at `bundles`.
    EXPECT_EQ(result->release.version, "3.1.0");
}

TEST(ExistingInstallation, LinkNamedLikeATrustedBundleIsNotFound)
{
    Search s;
    // An exact copy of the release's bundle, so following the link would give a match.
    write_synth_vst3(s.dir / "elsewhere" / "Synth.vst3");
    HALVEX_MAKE_LINK_OR_SKIP(s.dir / "elsewhere" / "Synth.vst3", s.vst3 / "Synth.vst3", true);
    auto result = s.run();
    ASSERT_TRUE(result) << result.error().message;
    EXPECT_TRUE(result->bundles.empty());
}

TEST(ExistingInstallation, RecordedBundlesAreLeftOut)
{
    Search s;
    write_synth_vst3(s.vst3 / "Synth.vst3");
    test::write_file(s.clap / "Synth.clap", "MZ clap binary");
    InstalledRecord record { .key = "synth", .name = "Halvex Synth", .version = "3.0.0" };
    // Both bundles match the release, and this record names the CLAP one. Its version is 3.0.0
    // while the release is 3.1.0: the path decides, not the version.
    record.placed = { { s.clap / "Synth.clap", std::nullopt } };
    ASSERT_TRUE(write_installed_records(s.data, { record }));
    auto result = s.run();
    ASSERT_TRUE(result) << result.error().message;
    ASSERT_EQ(result->bundles.size(), 1u);
    EXPECT_EQ(result->bundles[0].bundle_name, "Synth.vst3");

    // The VST3 bundle recorded through a folder setting of other letter case.
    record.placed.push_back({ s.dir / "VST3" / "Synth.vst3", std::nullopt });
    ASSERT_TRUE(write_installed_records(s.data, { record }));
    result = s.run();
    ASSERT_TRUE(result) << result.error().message;
#ifdef _WIN32
    // Both spellings name one folder here, so both matches are now recorded and nothing is left to
    // report.
    EXPECT_TRUE(result->bundles.empty());
#else
    EXPECT_EQ(result->bundles.size(), 1u);  // another folder on this file system
#endif
}

TEST(ExistingInstallation, UnreadableRecordsEndTheSearch)
{
    Search s;
    // Well-formed JSON that the reader still does not accept. Going on without the records could
    // report bundles that are already recorded.
    test::write_file(s.data / "installed.json", "{}");
    auto result = s.run();
    ASSERT_FALSE(result);
    EXPECT_TRUE(result.error().message.starts_with("Installation records could not be read: "))
        << result.error().message;
}

TEST(ExistingInstallation, ProductGoneFromTheCatalog)
{
    Search s;
    // The manifest lists only "synth", so this key matches nothing although the sign-in is in
    // order.
    auto result = s.run("synth-retired");
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), AppError::local("This product is no longer available to your account."));
    EXPECT_FALSE(test::present(s.data / "staging")) << "nothing is downloaded";
}

TEST(ExistingInstallation, EmptyBundleFolderInTheReleaseFailsTheSearch)
{
    // The trailing slash makes the second member a folder, so Hollow.vst3 unpacks without a single
    // file. The good Synth.clap, also placed on disk, does not rescue the search.
    Search s({ { .name = "Synth.clap", .data = "MZ clap binary" }, { .name = "Hollow.vst3/Contents/", .data = "" } });
    test::write_file(s.clap / "Synth.clap", "MZ clap binary");
    auto result = s.run();
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), AppError::local("verified extraction bundle is empty"));
}

TEST(ExistingInstallation, DownloadThatFailsItsCheckEndsTheSearch)
{
    Search s;
    // Replaces the constructor's sign-in. The served file is intact and the hash has the right
    // length of 64 hex digits, so it can fail only when compared.
    s.sign_in({ { "sha256", std::string(64, '0') } });
    write_synth_vst3(s.vst3 / "Synth.vst3");
    auto result = s.run();
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind, ErrorKind::Download);
    EXPECT_EQ(result.error().message, "SHA-256 mismatch. File discarded, nothing installed.");
}

TEST(ExistingInstallation, WithoutSignInNothingIsStaged)
{
    Search s;
    // The constructor has already signed in, so the entry is taken out of the store that the
    // services were given.
    s.store->entries.clear();
    auto result = s.run();
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind, ErrorKind::Catalog);
    EXPECT_FALSE(test::present(s.data / "staging"));
}

}  // namespace
}  // namespace halvex
