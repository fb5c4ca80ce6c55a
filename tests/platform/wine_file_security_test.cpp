#include "platform/wine_file_security.hpp"

#include <gtest/gtest.h>
#include <string>

namespace halvex::platform {
namespace {

const std::string user_sid = "S-1-5-21-0-0-0-1000";
constexpr std::uint32_t full_access = 0x001F01FF;
constexpr std::uint32_t read_execute = 0x001200A9;  // what Wine grants for r-x
constexpr std::uint32_t read_write = 0x001301FF;  // what Wine grants for rwx

// Descriptors as Wine 8 makes them from the Unix owner and mode.
WineSecurityView wine_made(std::string owner, std::vector<AceView> extra = {})
{
    WineSecurityView view { std::move(owner), user_sid, { { access_allowed_ace, full_access, "S-1-5-18" } } };
    view.aces.push_back({ access_allowed_ace, full_access, user_sid });
    for (auto& ace : extra)
        view.aces.push_back(std::move(ace));
    return view;
}

Result<void> full_refusal()
{
    return std::unexpected(AppError::local("Protected data root has unsafe owner: C:\\data"));
}

TEST(WineFileSecurity, JudgesWhatWineCanShow)
{
    const AceView world_read { access_allowed_ace, read_execute, "S-1-1-0" };
    const AceView world_write { access_allowed_ace, read_write, "S-1-1-0" };
    const AceView users_write { access_allowed_ace, 0x00000002, "S-1-5-32-545" };
    const AceView owner_denied { access_denied_ace, full_access, user_sid };
    const AceView callback { 9, full_access, "" };
    auto ownerless = wine_made("");
    ownerless.owner.reset();
    auto no_user = wine_made(user_sid);
    no_user.current_user.clear();
    struct Case {
        const char* name;
        WineSecurityView view;
        DataEntryRole role;
        std::string error;  // empty: accepted
    };
    const Case cases[] = {
        { "created root, mode 750", wine_made(user_sid), DataEntryRole::Root, "" },
        { "root owned by Administrators", wine_made("S-1-5-32-544"), DataEntryRole::Root, "" },
        { "root others may read", wine_made(user_sid, { world_read }), DataEntryRole::Root,
            "Protected data root has unexpected DACL: C:\\data" },
        { "root of another Unix user", wine_made("S-1-5-7"), DataEntryRole::Root,
            "Protected data root has unsafe owner: C:\\data" },
        { "root without owner", ownerless, DataEntryRole::Root, "Protected data root has unsafe owner: C:\\data" },
        { "user unknown", no_user, DataEntryRole::Root, "Protected data root has unsafe owner: C:\\data" },
        { "file, mode 644", wine_made(user_sid, { world_read }), DataEntryRole::Below, "" },
        { "file, mode 666", wine_made(user_sid, { world_write }), DataEntryRole::Below,
            "Protected data object grants access to an untrusted principal: C:\\data" },
        { "grant of one write right", wine_made(user_sid, { users_write }), DataEntryRole::Below,
            "Protected data object grants access to an untrusted principal: C:\\data" },
        { "file of another Unix user", wine_made("S-1-5-7", { world_read }), DataEntryRole::Below,
            "Protected data object has unsafe owner: C:\\data" },
        { "file, mode 044", wine_made(user_sid, { owner_denied, world_read }), DataEntryRole::Below, "" },
        { "file, mode 077", wine_made(user_sid, { owner_denied, world_write }), DataEntryRole::Below,
            "Protected data object grants access to an untrusted principal: C:\\data" },
        { "unknown entry type", wine_made(user_sid, { callback }), DataEntryRole::Below,
            "Protected data object has unsafe ACE: C:\\data" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto verdict = judge_wine_made_security(c.view, c.role, "C:\\data");
        if (c.error.empty()) {
            EXPECT_TRUE(verdict) << verdict.error().message;
        } else {
            ASSERT_FALSE(verdict);
            EXPECT_EQ(verdict.error().message, c.error);
            EXPECT_EQ(verdict.error().kind, ErrorKind::Local);
            EXPECT_EQ(verdict.error().code, "");
        }
    }
}

// The build setting and Wine together, and only together, hand the verdict
// to the stand-in; otherwise the full judgement decides and the view is
// never read.
TEST(WineFileSecurity, StandInOnlyWithTheSettingUnderWine)
{
    struct Case {
        bool built;
        bool wine;
        WineSecurityView view;
        bool standin;
        bool accepted;
    };
    const Case cases[] = {
        { false, false, wine_made(user_sid), false, false },
        { false, true, wine_made(user_sid), false, false },
        { true, false, wine_made(user_sid), false, false },
        { true, true, wine_made(user_sid), true, true },
        { true, true, wine_made("S-1-5-7"), true, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "setting " << c.built << ", under Wine " << c.wine);
        int full_reads = 0;
        int view_reads = 0;
        auto verdict = file_security_verdict(
            c.built, c.wine,
            [&] {
                ++full_reads;
                return full_refusal();
            },
            [&]() -> Result<WineSecurityView> {
                ++view_reads;
                return c.view;
            },
            DataEntryRole::Root, "C:\\data");
        EXPECT_EQ(full_reads, c.standin ? 0 : 1);
        EXPECT_EQ(view_reads, c.standin ? 1 : 0);
        EXPECT_EQ(verdict.has_value(), c.accepted);
    }
}

TEST(WineFileSecurity, UnreadableViewIsTheVerdict)
{
    auto verdict = file_security_verdict(
        true, true, [] { return Result<void> {}; },
        []() -> Result<WineSecurityView> { return std::unexpected(AppError::local("Cannot read the user")); },
        DataEntryRole::Below, "C:\\data");
    ASSERT_FALSE(verdict);
    EXPECT_EQ(verdict.error().message, "Cannot read the user");
}

}  // namespace
}  // namespace halvex::platform
