/*
 * Checks how file owners and access entries are judged under Wine, where they are derived from the
 * Unix owner and mode. The first test feeds hand-made views to judge_wine_made_security and
 * expects one finding for each. The others go through file_security_verdict, which picks either
 * the full judgement or the reading of a view, and count or rig the two callbacks to show which
 * one decided.
 */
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
    // The current user is user_sid whatever the owner is, so passing another owner gives an entry
    // that belongs to someone else. The system and the user get full access first, and the extra
    // entries follow in the order given.
    WineSecurityView view { std::move(owner), user_sid, { { access_allowed_ace, full_access, "S-1-5-18" } } };
    view.aces.push_back({ access_allowed_ace, full_access, user_sid });
    for (auto& ace : extra)
        view.aces.push_back(std::move(ace));
    return view;
}

IoResult<void> full_refusal()
{
    // The full judgement refuses here, so an accepted verdict can have come from the view alone.
    return std::unexpected(security_finding(SecurityFinding::UnsafeRootOwner, "C:\\data"));
}

TEST(WineFileSecurity, JudgesWhatWineCanShow)
{
    const AceView world_read { access_allowed_ace, read_execute, "S-1-1-0" };
    const AceView world_write { access_allowed_ace, read_write, "S-1-1-0" };
    // One write bit is enough for a refusal; the grant need not look like a whole Unix mode.
    const AceView users_write { access_allowed_ace, 0x00000002, "S-1-5-32-545" };
    const AceView owner_denied { access_denied_ace, full_access, user_sid };
    // Neither an allow nor a deny entry. It must be refused for its type, as UnsafeAce, and not be
    // skipped or judged by its mask.
    const AceView callback { 9, full_access, "" };
    auto ownerless = wine_made("");
    // An absent owner is a different state from an empty one, so the optional is reset after
    // construction.
    ownerless.owner.reset();
    auto no_user = wine_made(user_sid);
    // The owner still is user_sid, but with no known user there is nothing to match it against,
    // and the root is refused.
    no_user.current_user.clear();
    struct Case {
        const char* name;
        WineSecurityView view;
        DataEntryRole role;
        SecurityFinding finding;  // None: accepted
    };
    // The role decides how strict the judgement is. The same read grant to everyone (S-1-1-0)
    // gives UnexpectedRootDacl on the root and is accepted below it, where a grant with write
    // rights gives UntrustedGrant. A foreign owner is refused in both roles, under different
    // findings. Denying the owner does not count against an entry, but it does not excuse a write
    // grant to others either.
    const Case cases[] = {
        { "created root, mode 750", wine_made(user_sid), DataEntryRole::Root, SecurityFinding::None },
        { "root owned by Administrators", wine_made("S-1-5-32-544"), DataEntryRole::Root, SecurityFinding::None },
        { "root others may read", wine_made(user_sid, { world_read }), DataEntryRole::Root,
            SecurityFinding::UnexpectedRootDacl },
        { "root of another Unix user", wine_made("S-1-5-7"), DataEntryRole::Root, SecurityFinding::UnsafeRootOwner },
        { "root without owner", ownerless, DataEntryRole::Root, SecurityFinding::UnsafeRootOwner },
        { "user unknown", no_user, DataEntryRole::Root, SecurityFinding::UnsafeRootOwner },
        { "file, mode 644", wine_made(user_sid, { world_read }), DataEntryRole::Below, SecurityFinding::None },
        { "file, mode 666", wine_made(user_sid, { world_write }), DataEntryRole::Below,
            SecurityFinding::UntrustedGrant },
        { "grant of one write right", wine_made(user_sid, { users_write }), DataEntryRole::Below,
            SecurityFinding::UntrustedGrant },
        { "file of another Unix user", wine_made("S-1-5-7", { world_read }), DataEntryRole::Below,
            SecurityFinding::UnsafeOwner },
        { "file, mode 044", wine_made(user_sid, { owner_denied, world_read }), DataEntryRole::Below,
            SecurityFinding::None },
        { "file, mode 077", wine_made(user_sid, { owner_denied, world_write }), DataEntryRole::Below,
            SecurityFinding::UntrustedGrant },
        { "unknown entry type", wine_made(user_sid, { callback }), DataEntryRole::Below, SecurityFinding::UnsafeAce },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto verdict = judge_wine_made_security(c.view, c.role, "C:\\data");
        if (c.finding == SecurityFinding::None) {
            // The message is evaluated only when the expectation fails, so error() is not called
            // on an accepted verdict.
            EXPECT_TRUE(verdict) << static_cast<int>(verdict.error().finding);
        } else {
            ASSERT_FALSE(verdict);
            EXPECT_EQ(verdict.error().kind, IoErrorKind::UnsafeSecurity);
            EXPECT_EQ(verdict.error().finding, c.finding);
            EXPECT_EQ(verdict.error().path, std::filesystem::path("C:\\data"));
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
        // Fresh counters for each row: exactly one of the two callbacks must run, and run once.
        int full_reads = 0;
        int view_reads = 0;
        auto verdict = file_security_verdict(
            c.built, c.wine,
            [&] {
                ++full_reads;
                return full_refusal();
            },
            [&]() -> IoResult<WineSecurityView> {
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
        true, true, [] { return IoResult<void> {}; },
        []() -> IoResult<WineSecurityView> {
            return std::unexpected(IoError { IoErrorKind::PermissionDenied, 5, "Cannot read the user" });
        },
        DataEntryRole::Below, "C:\\data");
    ASSERT_FALSE(verdict);
    EXPECT_EQ(verdict.error().message, "Cannot read the user");
    EXPECT_EQ(verdict.error().os_code, 5);
}

}  // namespace
}  // namespace halvex::platform
