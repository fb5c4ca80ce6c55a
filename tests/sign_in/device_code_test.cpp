/*
 * Checks the parts of the device code sign-in that need no website: which verification page may be
 * opened, how long to poll for, and how a wait gives way to a cancel flag. The first two are plain
 * functions checked by value, while the token is timed against the steady clock with a second
 * thread setting the flag.
 */
#include "sign_in/cancel_token.hpp"
#include "sign_in/device_code.hpp"

#include <atomic>
#include <gtest/gtest.h>
#include <thread>

namespace halvex {
namespace {

using namespace std::chrono_literals;

TEST(DeviceCode, VerificationPageRules)
{
    const std::string origin = "https://shop.example";
    const char* unexpected = "Refusing to open an unexpected verification page.";
    const char* outside = "Refusing to open a verification page outside the configured website.";
    struct Row {
        const char* page;
        const char* error;  // nullptr: accepted
    };
    // The origin must match and the path must be "/", while a query before the fragment is
    // allowed. The fragment is exactly account/device, optionally with "?" and at least one more
    // character, so a bare "?" at the end fails. Port 443 is the https default and counts as the
    // same origin; user info or plain http does not.
    const Row rows[] = {
        { "https://shop.example/#account/device", nullptr },
        { "https://shop.example:443/#account/device?user_code=AB-CD", nullptr },
        { "https://shop.example/?from=app#account/device?x", nullptr },
        { "https://shop.example/#account/device?", unexpected },
        { "https://shop.example/#account/devices", unexpected },
        { "https://shop.example/account#account/device", unexpected },
        { "https://shop.example/", unexpected },
        { "", unexpected },
        { "not a url", unexpected },
        { "https://other.example/#account/device", outside },
        { "http://shop.example/#account/device", outside },
        { "https://user@shop.example/#account/device", outside },
        { "https://u:p@shop.example/#account/device", outside },
    };
    for (const auto& row : rows) {
        auto checked = check_verification_page(row.page, origin);
        if (!row.error) {
            EXPECT_TRUE(checked) << row.page;
            continue;
        }
        ASSERT_FALSE(checked) << row.page;
        EXPECT_EQ(checked.error(), AppError::sign_in("invalid_uri", row.error)) << row.page;
    }
}

// Scheme and host also come back in lower case and the default port is dropped, so callers must
// open the returned text and not their input.
TEST(DeviceCode, TheOpenedPageIsTheCheckedSerialisation)
{
    // A browser would read the tab and the backslash as the parser did; hand
    // it the parser's form so there is nothing left to read differently.
    EXPECT_EQ(check_verification_page("HTTPS://SHOP.example:443\\#account/device?c=1\t2", "https://shop.example"),
        "https://shop.example/#account/device?c=12");
}

// For example 41 - 10 = 31 stays, while 15 - 10 = 5 is raised to 30. A lifetime below 10 must not
// wrap in the unsigned subtraction.
TEST(DeviceCode, DeadlineIsTenSecondsShortOfTheLifetimeButAtLeast30)
{
    EXPECT_EQ(device_code_deadline(600), 590s);
    EXPECT_EQ(device_code_deadline(41), 31s);
    EXPECT_EQ(device_code_deadline(40), 30s);
    EXPECT_EQ(device_code_deadline(15), 30s);
    EXPECT_EQ(device_code_deadline(0), 30s);
    EXPECT_GT(device_code_deadline(UINT64_MAX), 1000000h);  // saturates, no wrap
}

TEST(CancelToken, WaitsInWholeStepsAndStopsSoonAfterTheFlag)
{
    std::atomic<bool> flag { false };
    FlagCancelToken token(flag);
    EXPECT_TRUE(token.wait_unless_cancelled(0s));
    auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(token.wait_unless_cancelled(50ms));
    EXPECT_GE(std::chrono::steady_clock::now() - start, 200ms);  // rounded up to one step

    // Declared after the flag it writes, so it is joined before the flag goes away.
    std::jthread canceller([&] {
        std::this_thread::sleep_for(300ms);
        flag = true;
    });
    start = std::chrono::steady_clock::now();
    EXPECT_FALSE(token.wait_unless_cancelled(5s));
    // The flag comes at 300 ms and is seen one 200 ms step later at most; 2 s leaves slack yet
    // stays far below the 5 s asked for.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
    // Even a wait of zero length looks at the flag.
    EXPECT_FALSE(token.wait_unless_cancelled(0s));
}

}  // namespace
}  // namespace halvex
