// The browser sign-in end to end with a real browser: headless Chromium is
// the system opener, the devsite's authorize page signs the seeded user in
// and sends the browser back to our listener.
#ifndef _WIN32

#include "services/services.hpp"
#include "sign_in/browser_sign_in.hpp"
#include "sign_in/fake_browser.hpp"
#include "sign_in/memory_store.hpp"
#include "sign_in/saved_sign_in.hpp"
#include "support/child_process.hpp"
#include "support/devsite.hpp"
#include "support/temp_dir.hpp"
#include "website/website_requests.hpp"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <sstream>
#include <unistd.h>

namespace halvex {
namespace {

using namespace std::chrono_literals;

std::optional<std::filesystem::path> find_on_path(const char* name)
{
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path ? path : "");
    for (std::string dir; std::getline(dirs, dir, ':');) {
        auto candidate = std::filesystem::path(dir) / name;
        if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return std::nullopt;
}

// Opens the page in a headless Chromium with a fresh profile; the browser
// lives until the opener goes.
class ChromiumOpener final : public UrlOpener {
public:
    explicit ChromiumOpener(std::filesystem::path program)
        : program_(std::move(program))
    {
    }
    IoResult<void> open_url(std::string_view url) override
    {
        std::vector<std::string> args = { "--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
            "--disable-background-networking", "--disable-component-update", "--disable-sync", "--no-proxy-server",
            "--user-data-dir=" + profile_.path().string() };
        if (::geteuid() == 0) args.push_back("--no-sandbox");
        args.push_back(std::string(url));
        browser_ = std::make_unique<test::ChildProcess>(program_, args);
        if (!browser_->started()) return std::unexpected(io_error(IoErrorKind::Other, "chromium did not start"));
        return {};
    }

private:
    std::filesystem::path program_;
    test::TempDir profile_;
    std::unique_ptr<test::ChildProcess> browser_;
};

TEST(ChromiumSignIn, HeadlessBrowserSignsInThroughTheAuthorizePage)
{
    auto chromium = find_on_path("chromium");
    ASSERT_TRUE(chromium) << "chromium is not on PATH (scripts/setup installs it)";
    auto store = std::make_shared<test::MemoryStore>();
    auto opener = std::make_shared<ChromiumOpener>(*chromium);
    std::string origin = test::devsite().http_origin() + "/s/page=auto";
    auto services
        = services_new(ServiceConfig { origin, "halvex-updater", "", "built-in", "removed" }, "/data", store, opener);
    class NoNotifier final : public DeviceCodeNotifier {
        void show_device_code(const DeviceCodePrompt&) override { }
    } notifier;
    WebsiteSignInTimes times;
    times.callback.time_limit = 60s;
    // The waits must really pass: the browser needs the time.
    std::atomic<bool> flag { false };
    FlagCancelToken cancel(flag);
    ASSERT_EQ(sign_in_via_website(*services, notifier, cancel, times), Result<void>());
    auto saved = parse_saved_sign_in(store->entries.at("device-default"));
    ASSERT_TRUE(saved);
    auto known = http_get(test::devsite().http_origin() + "/test/auth/token/" + saved->token, std::nullopt, 5s);
    ASSERT_TRUE(known);
    EXPECT_EQ(known->status, 200);
}

}  // namespace
}  // namespace halvex

#endif
