#include "website/url_opener.hpp"

#include <gtest/gtest.h>

#ifndef _WIN32
#include "platform/system.hpp"
#include "support/temp_dir.hpp"

#include <chrono>
#include <sys/stat.h>

namespace halvex {
namespace {

// Puts a stand-in xdg-open first on PATH for the test's life.
class FakeXdgOpen {
public:
    explicit FakeXdgOpen(const test::TempDir& dir, int exit_code, int sleep_seconds = 0)
        : old_path_(platform::get_env("PATH").value_or(""))
    {
        auto script = dir / "xdg-open";
        test::write_file(script,
            "#!/bin/sh\nexec >/dev/null 2>&1\nprintf '%s' \"$1\" > \"" + (dir / "opened").string() + "\"\nsleep "
                + std::to_string(sleep_seconds) + "\nexit " + std::to_string(exit_code) + "\n");
        ::chmod(script.c_str(), 0755);
        platform::set_env("PATH", dir.path().string() + ":" + old_path_);
    }
    ~FakeXdgOpen() { platform::set_env("PATH", old_path_); }

private:
    std::string old_path_;
};

TEST(SystemOpener, HandsTheUrlOverAsOneArgumentAndWaits)
{
    test::TempDir dir;
    FakeXdgOpen fake(dir, 0);
    // A shell would split this at the space, & and ;, and run the two substitutions. The script
    // saves only $1, so an exact match shows one unaltered argument.
    std::string url = "https://example.test/device?code=A B&x=$(touch pwned);`id`";
    auto opened = system_url_opener()->open_url(url);
    ASSERT_TRUE(opened) << opened.error().message;
    // Written before xdg-open exited, so waiting means the file is there.
    EXPECT_EQ(test::read_file(dir / "opened"), url);
    EXPECT_FALSE(std::filesystem::exists("pwned"));
}

TEST(SystemOpener, ReportsALauncherFailure)
{
    test::TempDir dir;
    FakeXdgOpen fake(dir, 3);
    auto opened = system_url_opener()->open_url("https://example.test/");
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.error().message, "xdg-open exited with status 3");
}

TEST(SystemOpener, GivesUpWaitingForALauncherThatStays)
{
    // A launcher that stays in the foreground (a browser started in it) must
    // not hold the caller, which may be the UI thread.
    test::TempDir dir;
    FakeXdgOpen fake(dir, 0, 30);
    auto start = std::chrono::steady_clock::now();
    auto opened = system_url_opener()->open_url("https://example.test/");
    auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_LT(waited, std::chrono::seconds(10));
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.error().message, "xdg-open did not finish within 3 s");
    EXPECT_EQ(test::read_file(dir / "opened"), "https://example.test/");
}

}  // namespace
}  // namespace halvex
#endif
