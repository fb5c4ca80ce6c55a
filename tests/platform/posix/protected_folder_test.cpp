// The POSIX stand-in of the data folder's security: owner, mode bits and ACLs.
#ifndef _WIN32

#include "files/dirs.hpp"
#include "local_state/data_folder.hpp"
#include "platform/path_text.hpp"
#include "platform/protected_folder.hpp"
#include "platform/system.hpp"
#include "support/temp_dir.hpp"

#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace halvex {
namespace {

using std::filesystem::path;

// Opens the data root under base and expects a Local error with no code and exactly this message.
// A failed ASSERT returns from this helper only, so the calling test goes on with its next step.
void expect_refused(const path& base, const std::string& message)
{
    auto result = open_protected_data_root_at(base);
    ASSERT_FALSE(result) << "accepted " << platform::path_display(result->path);
    EXPECT_EQ(result.error().kind, ErrorKind::Local);
    EXPECT_EQ(result.error().code, "");
    EXPECT_EQ(result.error().message, message);
}

TEST(PosixDataFolder, CreatedOwnerOnlyAndAcceptedWithTheProgramsOwnFiles)
{
    test::TempDir base;
    auto root = base / "HalvexManager";
    ::umask(022);
    // Under umask 022 a plain mkdir asking for 0777 gives 0755, so the 0700 expected below has to
    // come from the open itself.
    ASSERT_TRUE(open_protected_data_root_at(base.path()));
    struct stat st;
    ASSERT_EQ(::stat(root.c_str(), &st), 0);
    // 07777 takes in the set-id and sticky bits too, so one of those being set also fails the
    // comparison.
    EXPECT_EQ(st.st_mode & 07777, 0700u);
    EXPECT_EQ(st.st_uid, ::geteuid());

    // Files below get the umask's modes when written; the owner-only root
    // keeps everyone out of them.
    test::write_file(root / "settings.json", "{}");
    ASSERT_EQ(::chmod((root / "settings.json").c_str(), 0644), 0);
    ASSERT_TRUE(create_dir_with_existing_ancestor(root / "staging"));
    ASSERT_EQ(::chmod((root / "staging").c_str(), 0755), 0);
    EXPECT_TRUE(open_protected_data_root_at(base.path()));
}

TEST(PosixDataFolder, AnyGroupOrOtherBitOnTheRootIsRefused)
{
    // Each mode keeps the owner's rwx. The first six add a single group or other bit, so no one
    // bit can slip past the check; the last two combine several.
    for (mode_t mode : { 0710, 0720, 0740, 0701, 0702, 0704, 0755, 0777 }) {
        SCOPED_TRACE(mode);
        test::TempDir base;
        auto root = base / "HalvexManager";
        ASSERT_EQ(::mkdir(root.c_str(), 0700), 0);
        // mkdir filters its mode through the umask and chmod does not, so the exact bits are set
        // in a step of their own.
        ASSERT_EQ(::chmod(root.c_str(), mode), 0);
        expect_refused(base.path(), "Protected data root has unexpected permissions: " + platform::path_display(root));
        struct stat st;
        ASSERT_EQ(::stat(root.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, mode) << "the folder's permissions are never changed";
    }
}

TEST(PosixDataFolder, AForeignOwnerIsRefusedOnTheRootAndBelow)
{
    if (::geteuid() != 0) GTEST_SKIP() << "giving a folder to another user needs root";
    // chown takes numeric ids, so no account with this id has to exist.
    constexpr uid_t other_uid = 54321;
    test::TempDir base;
    auto root = base / "HalvexManager";
    ASSERT_TRUE(open_protected_data_root_at(base.path()));
    ASSERT_EQ(::chown(root.c_str(), other_uid, other_uid), 0);
    expect_refused(base.path(), "Protected data root has unsafe owner: " + platform::path_display(root));
    // Given back to root because the loop reuses this folder: a foreign owner left here would be
    // reported for the root before any entry below it is judged.
    ASSERT_EQ(::chown(root.c_str(), 0, 0), 0);

    // A file in the root, a file one level further down and a folder: the walk has to descend and
    // has to judge folders as well as files.
    for (const char* entry : { "settings.json", "staging/partial.part", "staging" }) {
        SCOPED_TRACE(entry);
        ASSERT_TRUE(create_dir_with_existing_ancestor(root / "staging"));
        test::write_file(root / "settings.json", "{}");
        test::write_file(root / "staging" / "partial.part", "x");
        // The tree is accepted just before one owner changes, so the refusal that follows can only
        // come from that change.
        ASSERT_TRUE(open_protected_data_root_at(base.path()));
        ASSERT_EQ(::lchown((root / entry).c_str(), other_uid, other_uid), 0);
        expect_refused(base.path(), "Protected data object has unsafe owner: " + platform::path_display(root / entry));
        // Restored because the next round first expects the whole tree to be accepted.
        ASSERT_EQ(::lchown((root / entry).c_str(), 0, 0), 0);
    }
}

// Runs the setfacl tool through the shell and returns true only when it exits with status 0. Its
// error text is dropped because the caller turns a failure into a skip.
bool setfacl(const std::string& args, const path& p)
{
    std::string command = "setfacl " + args + " '" + p.string() + "' 2>/dev/null";
    return std::system(command.c_str()) == 0;
}

TEST(PosixDataFolder, AnAclIsRefused)
{
    if (std::system("setfacl --version >/dev/null 2>&1") != 0) GTEST_SKIP() << "setfacl is not installed";
    struct Case {
        const char* name;
        const char* entry;  // below the data folder; empty for the folder itself
        const char* args;
        const char* message;
    };
    // The masks keep the mode bits owner-only, so that only the ACL itself is
    // what is judged.
    const Case cases[] = {
        { "access ACL on the root", "", "-m u:54321:---,m::---", "Protected data root has unexpected permissions" },
        { "default ACL on the root", "", "-d -m u::rwx,g::---,o::---",
            "Protected data root has unexpected permissions" },
        { "access ACL on a file", "settings.json", "-m u:54321:r",
            "Protected data object grants access to an untrusted principal" },
        { "access ACL on a folder", "staging", "-m g:54321:rx",
            "Protected data object grants access to an untrusted principal" },
    };
    // The first case gives user 54321 no rights at all under an empty mask, so the root still
    // shows mode 0700; the mere presence of the extra entry has to be enough for a refusal.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir base;
        auto root = base / "HalvexManager";
        ASSERT_TRUE(open_protected_data_root_at(base.path()));
        ASSERT_TRUE(create_dir_with_existing_ancestor(root / "staging"));
        test::write_file(root / "settings.json", "{}");
        // An empty entry picks the root itself. Joining it with / would add a trailing separator,
        // and the path in the expected message would no longer match.
        auto target = *c.entry ? root / c.entry : root;
        // GTEST_SKIP returns from the test, so the remaining cases are skipped along with this
        // one.
        if (!setfacl(c.args, target)) GTEST_SKIP() << "this file system does not take ACLs";
        expect_refused(base.path(), std::string(c.message) + ": " + platform::path_display(target));
    }
}

// The folder the data folder goes in: /var/lib for root, else the user's
// state folder. Run in a child process that drops to another user when the
// tests run as root.
TEST(PosixDataFolder, BaseFolderFollowsTheUserAndTheStateVariables)
{
    // Checked in the test process itself, which stays root: only the child processes below give up
    // their identity.
    if (::geteuid() == 0) {
        auto base = platform::protected_data_base();
        ASSERT_TRUE(base);
        EXPECT_EQ(*base, "/var/lib");
    }
    test::TempDir home;
    // Serves as both user and group id. It is not 0, so a child that has switched to it is no
    // longer treated as root.
    constexpr uid_t user_sid = 65534;
    if (::geteuid() == 0) {
        // The child has to create folders in here after it has stopped being root.
        ASSERT_EQ(::chown(home.path().c_str(), user_sid, user_sid), 0);
    }
    struct Case {
        const char* state;  // nullptr: unset
        bool home_set;
        path expected;  // empty: an error
    };
    // An unset, empty or relative XDG_STATE_HOME falls back to .local/state under HOME. With HOME
    // unset as well, no folder can be named and an error is expected.
    const Case cases[] = {
        { nullptr, true, home / ".local" / "state" },
        { "relative/state", true, home / ".local" / "state" },
        { "", true, home / ".local" / "state" },
        { nullptr, false, path() },
    };
    // Neither xdg nor state exists yet, so missing parents have to be made too.
    const path absolute_state = home / "xdg" / "state";
    // Runs in the child process of EXPECT_EXIT, so the changed ids and environment never reach the
    // other tests. The exit status tells which step failed: 10 switching user, 11 the expected
    // error, 12 the path, 13 the folder on disk.
    auto run = [&](const char* state, bool home_set, const path& expected) {
        // The group goes first: once setuid has given up root, the process may no longer change
        // its group.
        if (::geteuid() == 0 && (::setgid(user_sid) != 0 || ::setuid(user_sid) != 0)) std::_Exit(10);
        state ? platform::set_env("XDG_STATE_HOME", state) : platform::unset_env("XDG_STATE_HOME");
        home_set ? platform::set_env("HOME", home.path().string()) : platform::unset_env("HOME");
        auto base = platform::protected_data_base();
        if (expected.empty())
            std::_Exit(!base && base.error().message == "Cannot locate the state folder: HOME is not set" ? 0 : 11);
        if (!base || *base != expected) std::_Exit(12);
        // Made when missing, owner-only, so that the data folder can go in it.
        struct stat st;
        // 077 covers the group and other bits: 0700 leaves 0 and passes, 0755 leaves 055 and
        // fails.
        if (::stat(expected.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || (st.st_mode & 077) != 0) std::_Exit(13);
        std::_Exit(0);
    };
    // The children share one home on disk, so the first case makes .local/state and the next two
    // find it there.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.state ? c.state : "(unset)");
        EXPECT_EXIT(run(c.state, c.home_set, c.expected), testing::ExitedWithCode(0), "");
    }
    // An absolute XDG_STATE_HOME wins even though HOME is set.
    EXPECT_EXIT(run(absolute_state.c_str(), true, absolute_state), testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace halvex

#endif
