#include "services/services.hpp"
#include "support/recording_opener.hpp"

#include <gtest/gtest.h>
#include <thread>

namespace halvex {
namespace {

TEST(Services, StartsWithDefaultSettingsAndKeepsItsParts)
{
    auto opener = std::make_shared<test::RecordingOpener>();
    auto services
        = services_new(ServiceConfig { "https://example.test", "halvex-updater", "pem", "built-in", "removed" },
            "/data", nullptr, opener);
    Settings s = settings_snapshot(*services);
    EXPECT_TRUE(s.clap.enabled);
    EXPECT_FALSE(s.vst3.enabled);
    EXPECT_TRUE(s.vst3_auto);
    EXPECT_FALSE(s.clap.dir);
    EXPECT_FALSE(s.vst3.dir);
    EXPECT_EQ(services->config.client_id, "halvex-updater");
    EXPECT_EQ(services->data_folder, std::filesystem::path("/data"));
    ASSERT_TRUE(services->url_opener->open_url("https://example.test/account"));
    EXPECT_EQ(opener->opened, std::vector<std::string> { "https://example.test/account" });
}

TEST(Services, SnapshotsAreWholeWhileAnotherThreadReplaces)
{
    auto services = services_new({}, "/data", nullptr, nullptr);
    Settings a;  // CLAP on, VST3 off
    Settings b;
    b.clap = { std::filesystem::path("/b/clap"), false };
    b.vst3 = { std::filesystem::path("/b/vst3"), true };
    b.vst3_auto = false;

    std::thread writer([&] {
        for (int i = 0; i < 20000; ++i)
            services->replace_settings(i % 2 ? a : b);
    });
    for (int i = 0; i < 20000; ++i) {
        Settings s = services->settings_snapshot();
        ASSERT_TRUE(s == a || s == b);
    }
    writer.join();
}

}  // namespace
}  // namespace halvex
