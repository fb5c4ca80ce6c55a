// The Manager's own update against the local website: a fresh manifest, the
// installer picked from it, downloaded, verified and run (the stand-in
// installer of the tests, published by the test itself).

#include "platform/fs.hpp"
#include "platform/path_text.hpp"
#include "self_update/installer.hpp"
#include "self_update/manager_release.hpp"
#include "self_update/update_manager.hpp"
#include "sign_in/memory_store.hpp"
#include "sign_in/saved_sign_in.hpp"
#include "support/devsite.hpp"
#include "support/env_override.hpp"
#include "support/platform_setup.hpp"
#include "support/temp_dir.hpp"
#include "text/base64.hpp"
#include "website/json_requests.hpp"
#include "website/website_requests.hpp"

#include <chrono>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace halvex {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

// Keeps only the latest byte count. It is overwritten and not added up, because received is a
// running total for the download.
class CountingProgress final : public DownloadProgress {
public:
    void report(std::uint64_t received, bool, std::uint64_t) override { last = received; }
    std::uint64_t last = 0;
};

// For updates that end before any installer could run.
const std::function<void()> never_starts = [] { ADD_FAILURE() << "an installer was about to run"; };

// A signed-in Manager whose website offers the given "manager" releases, the
// stand-in installer published as their file.
class ManagerUpdate : public testing::Test {
protected:
    void SetUp() override
    {
        ServiceConfig config { test::devsite().http_origin(), "halvex-updater", test::devsite().manifest_key_pem,
            "built-in", "removed" };
        services = services_new(config, data.path(), store, nullptr);
        env.set("HALVEX_STANDIN_RECORD", *platform::path_to_utf8(record));
        env.set("HALVEX_STANDIN_EXIT", std::nullopt);
        env.set("HALVEX_STANDIN_WAIT_FOR", std::nullopt);

        auto published = post_json(test::devsite().http_origin(), "/test/files",
            { { "name", "halvex-manager-1.0.6-setup.exe" },
                { "base64", base64_encode(test::read_file(test::helper_program("installer_standin"))) } },
            30s);
        ASSERT_TRUE(published) << published.error().message;
        file = published->value;
    }

    // Whatever the version, the entry points at the same published file. A test can therefore vary
    // the version while digest and size stay right.
    json manager_release(const std::string& version) const
    {
        return { { "id", "00000000-0000-4000-8000-00000000a001" },
            { "name", "halvex-manager-" + version + "-setup.exe" }, { "sha256", file["sha256"] },
            { "path", file["path"] }, { "size", file["size"] }, { "version", version }, { "build", "77" },
            { "cardId", "manager" }, { "cardName", "Halvex Manager" }, { "platform", "windows" }, { "arch", "x86_64" },
            { "channel", "stable" } };
    }

    // Signs in with a token whose manifest holds exactly these releases.
    void offer(const json& releases)
    {
        // The releases are bound to the token the devsite returns, so the offer takes effect only
        // once that token is stored below.
        auto reply = post_json(test::devsite().http_origin(), "/test/manifest/token",
            { { "scenario", "releases" }, { "releases", releases } }, 5s);
        ASSERT_TRUE(reply) << reply.error().message;
        // Only the token is filled in. A reply without one yields an empty string here instead of
        // an exception.
        SavedSignIn saved { std::nullopt, reply->value.value("access_token", ""), std::nullopt };
        store->entries[std::string(main_entry)] = saved_sign_in_json(saved);
    }

    // Leaves the version empty, as the version to install comes from the fresh manifest. Platform,
    // arch and card must agree with manager_release(), or nothing would be selected.
    Release row() const
    {
        Release r;
        r.platform = "windows";
        r.arch = "x86_64";
        r.card_id = "manager";
        return r;
    }

    // The fixture does not create this folder, so its presence shows that an update got as far as
    // using it.
    std::filesystem::path staging() const { return data.path() / "staging"; }

    test::TempDir data;
    test::TempDir elsewhere;
    std::filesystem::path record = elsewhere / "record.txt";
    std::shared_ptr<test::MemoryStore> store = std::make_shared<test::MemoryStore>();
    std::shared_ptr<Services> services;
    test::EnvOverride env;
    json file;
};

TEST_F(ManagerUpdate, DownloadsVerifiesAndRunsTheInstallerOfTheOfferedVersion)
{
    offer(json::array({ manager_release("1.0.6") }));
    CountingProgress progress;
    // Told once, after the last byte and before the installer ran.
    std::vector<std::uint64_t> bytes_when_told;
    bool ran_when_told = true;
    auto result = update_manager(*services, row(), progress, [&] {
        bytes_when_told.push_back(progress.last);
        ran_when_told = test::present(record);
    });
    ASSERT_TRUE(result) << result.error().message;
    EXPECT_EQ(result->version, "1.0.6");
    EXPECT_EQ(result->name, "halvex-manager-1.0.6-setup.exe");

    EXPECT_EQ(progress.last, file["size"].get<std::uint64_t>());
    EXPECT_EQ(bytes_when_told, std::vector<std::uint64_t> { progress.last });
    EXPECT_FALSE(ran_when_told);
    auto text = test::read_file(record);
    EXPECT_NE(text.find("arg /MANAGERUPDATE\narg /NORESTART\n"), std::string::npos) << text;
    // The verified file stays in the cache; the copy that ran is gone.
    EXPECT_TRUE(test::present(staging() / (file["sha256"].get<std::string>() + ".bin")));
    auto names = platform::list_directory(staging()).value();
    for (const auto& name : names)
        EXPECT_FALSE(name.string().starts_with("halvex-manager-update-")) << name;
}

TEST_F(ManagerUpdate, NothingIsDownloadedWhenTheOfferIsNotNewer)
{
    offer(json::array({ manager_release("1.0.5+2") }));
    auto result = update_manager(*services, row(), ignore_download_progress(), never_starts);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), AppError::local(manager_update_gone_message));
    EXPECT_FALSE(test::present(staging()));
}

TEST_F(ManagerUpdate, AFileThatFailsVerificationIsNeverRun)
{
    json release = manager_release("1.0.6");
    release["sha256"] = std::string(64, '0');
    offer(json::array({ release }));
    auto result = update_manager(*services, row(), ignore_download_progress(), never_starts);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), AppError::download("SHA-256 mismatch. File discarded, nothing installed."));
    EXPECT_FALSE(test::present(record));
}

TEST_F(ManagerUpdate, WithoutASignInNothingIsAsked)
{
    auto result = update_manager(*services, row(), ignore_download_progress(), never_starts);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), AppError::catalog("Sign in first."));
}

}  // namespace
}  // namespace halvex
