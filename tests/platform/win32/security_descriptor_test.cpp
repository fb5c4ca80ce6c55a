// The security judgement of the data folder on descriptors built from SDDL:
// Wine makes file security up from Unix mode bits, so real folders cannot show
// these cases there.
#ifdef _WIN32

#include "local_state/data_folder.hpp"
#include "platform/path_text.hpp"
#include "platform/protected_folder.hpp"
#include "platform/win32/errors.hpp"
#include "platform/win32/security_descriptor.hpp"
#include "support/platform_setup.hpp"
#include "support/temp_dir.hpp"

#include <aclapi.h>
#include <gtest/gtest.h>
#include <optional>
#include <sddl.h>
#include <string>

namespace halvex::platform::win32 {
namespace {

const std::filesystem::path entry_path = L"C:\\ProgramData\\HalvexManager\\entry";

SecurityDescriptor from_sddl(const wchar_t* sddl)
{
    auto descriptor = security_descriptor_from_sddl(sddl);
    EXPECT_TRUE(descriptor) << "SDDL refused with " << descriptor.error();
    return descriptor ? std::move(*descriptor) : SecurityDescriptor {};
}

std::string with_path(const char* message)
{
    return std::string(message) + ": " + platform::path_display(entry_path);
}

// nullopt: accepted. A refusal is a finding, read as the data folder words it.
void expect_judgement(const IoResult<void>& result, const std::optional<std::string>& message)
{
    if (!message) {
        EXPECT_TRUE(result) << result.error().message;
        return;
    }
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind, IoErrorKind::UnsafeSecurity);
    AppError shown = data_folder_error(result.error());
    EXPECT_EQ(shown.kind, ErrorKind::Local);
    EXPECT_EQ(shown.code, "");
    EXPECT_EQ(shown.message, *message);
}

struct Case {
    const wchar_t* sddl;
    std::optional<std::string> message;
};

TEST(RootSecurity, OnlyTheProtectedDescriptorOwnedByATrustedPrincipalPasses)
{
    const std::string owner = with_path("Protected data root has unsafe owner");
    const std::string unprotected = "Protected data root DACL is not protected";
    const std::string unexpected = with_path("Protected data root has unexpected DACL");
    const std::string invalid = "Protected data object has a null or invalid DACL";
    const Case cases[] = {
        { protected_sddl, std::nullopt },
        { L"O:SYD:P(A;OICI;FA;;;BA)(A;OICI;FA;;;SY)", std::nullopt },
        // A folder made beforehand by a normal user, or with no owner.
        { L"O:BUD:P(A;OICI;FA;;;BA)(A;OICI;FA;;;SY)", owner },
        { L"O:S-1-5-21-1-2-3-1001D:P(A;OICI;FA;;;BA)(A;OICI;FA;;;SY)", owner },
        { L"D:P(A;OICI;FA;;;BA)(A;OICI;FA;;;SY)", owner },
        // The two right entries, but inheriting from the parent.
        { L"O:BAD:(A;OICI;FA;;;BA)(A;OICI;FA;;;SY)", unprotected },
        { L"O:BAD:AI(A;OICIID;FA;;;BA)(A;OICIID;FA;;;SY)", unprotected },
        { L"O:BAD:P(A;OICI;FA;;;BA)(A;OICI;FA;;;SY)(A;OICI;FR;;;BU)", unexpected },
        { L"O:BAD:P(D;OICI;FA;;;BU)(A;OICI;FA;;;BA)(A;OICI;FA;;;SY)", unexpected },
        { L"O:BAD:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)", unexpected },
        { L"O:BAD:P(A;OICI;FR;;;BA)(A;OICI;FA;;;SY)", unexpected },
        { L"O:BAD:P(A;;FA;;;BA)(A;;FA;;;SY)", unexpected },
        { L"O:BAD:P(A;OICI;FA;;;BA)", unexpected },
        { L"O:BAD:P", unexpected },
        { L"O:BA", invalid },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(from_wide(c.sddl));
        auto descriptor = from_sddl(c.sddl);
        ASSERT_TRUE(descriptor);
        expect_judgement(judge_root_security(descriptor.get(), entry_path), c.message);
    }
}

TEST(EntrySecurity, OnlyAllowEntriesForTrustedPrincipalsPass)
{
    const std::string owner = with_path("Protected data object has unsafe owner");
    const std::string untrusted = with_path("Protected data object grants access to an untrusted principal");
    const std::string unsafe_ace = with_path("Protected data object has unsafe ACE");
    const Case cases[] = {
        { protected_sddl, std::nullopt },
        // What a file created inside the data folder inherits from it.
        { L"O:BAD:AI(A;ID;FA;;;BA)(A;ID;FA;;;SY)", std::nullopt },
        // Masks and inheritance are not judged, nor protection; no entry at
        // all grants nothing.
        { L"O:SYD:(A;;FR;;;SY)", std::nullopt },
        { L"O:BAD:", std::nullopt },
        { L"O:BUD:AI(A;ID;FA;;;BA)(A;ID;FA;;;SY)", owner },
        { L"D:(A;;FA;;;BA)", owner },
        { L"O:BAD:AI(A;ID;FA;;;BA)(A;ID;FA;;;SY)(A;ID;FR;;;BU)", untrusted },
        { L"O:BAD:(A;;FR;;;WD)", untrusted },
        { L"O:BAD:(A;;FA;;;S-1-5-32-545)", untrusted },
        { L"O:BAD:(D;;FA;;;BA)(A;;FA;;;SY)", unsafe_ace },
        { L"O:BAD:(A;;FA;;;BA)(D;;FA;;;BU)", unsafe_ace },
        // An audit entry where only access entries belong.
        { L"O:BAD:(AU;SA;FA;;;BA)", unsafe_ace },
        { L"O:BA", "Protected data object has a null or invalid DACL" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(from_wide(c.sddl));
        auto descriptor = from_sddl(c.sddl);
        ASSERT_TRUE(descriptor);
        expect_judgement(judge_entry_security(descriptor.get(), entry_path), c.message);
    }
}

TEST(EntrySecurity, EntriesAreJudgedInOrderSoTheFirstFaultNamesTheMessage)
{
    auto descriptor = from_sddl(L"O:BAD:(A;;FA;;;BU)(D;;FA;;;BA)");
    expect_judgement(judge_entry_security(descriptor.get(), entry_path),
        with_path("Protected data object grants access to an untrusted principal"));
}

TEST(ReadDacl, GivesTheProtectedFlagOfTheDescriptor)
{
    auto protected_one = from_sddl(protected_sddl);
    auto dacl = read_dacl(protected_one.get());
    ASSERT_TRUE(dacl);
    EXPECT_TRUE(dacl->control & SE_DACL_PROTECTED);
    EXPECT_EQ(dacl->acl->AceCount, 2);

    auto inherited = from_sddl(L"O:BAD:(A;;FA;;;BA)");
    dacl = read_dacl(inherited.get());
    ASSERT_TRUE(dacl);
    EXPECT_FALSE(dacl->control & SE_DACL_PROTECTED);
}

TEST(WellKnownSid, AdministratorsAndLocalSystemOnly)
{
    const std::pair<const wchar_t*, bool> cases[] = {
        { L"BA", true },
        { L"S-1-5-32-544", true },
        { L"SY", true },
        { L"S-1-5-18", true },
        { L"BU", false },
        { L"WD", false },
        { L"S-1-5-32-544-1", false },
        { L"S-1-5-21-1-2-3-500", false },
    };
    for (const auto& [text, trusted] : cases) {
        SCOPED_TRACE(from_wide(text));
        PSID sid = nullptr;
        ASSERT_TRUE(ConvertStringSidToSidW(text, &sid));
        auto answer = well_known_sid(sid);
        LocalFree(sid);
        ASSERT_TRUE(answer);
        EXPECT_EQ(*answer, trusted);
    }
}

// The real folder: creation with the descriptor and the walk run under Wine;
// Wine answers the security read with a made-up owner and DACL (its user, no
// protected flag), so judging the real folder and the sharing mode are checked
// on Windows only.
TEST(ProtectedFolder, CreatedFolderIsJudgedSafeAndCannotBeMovedWhileOpen)
{
    test::TempDir base;
    auto root = base / "HalvexManager";
    ASSERT_TRUE(create_protected_directory(root));
    ASSERT_TRUE(create_protected_directory(root));  // already there: accepted, left alone
    auto entry = open_protected_entry(root);
    ASSERT_TRUE(entry) << entry.error().message;
    EXPECT_TRUE(entry->is_folder);
    entry->handle.close();

    if (test::running_under_wine())
        GTEST_SKIP() << "Wine reports made-up file security and ignores folder sharing modes";

    auto opened = open_protected_data_root_at(base.path());
    ASSERT_TRUE(opened) << opened.error().message;
    test::write_file(root / "settings.json", "{}");
    auto renamed = base / "moved";
    EXPECT_FALSE(MoveFileW(root.c_str(), renamed.c_str()));
    opened->handle.close();
    ASSERT_TRUE(open_protected_data_root_at(base.path()));
    EXPECT_TRUE(MoveFileW(root.c_str(), renamed.c_str()));
}

// The test build under Wine: the real folder judged by the stand-in. Wine
// turns a grant to Everyone into Unix mode bits and reports it back.
TEST(ProtectedFolder, StandInUnderWineAcceptsTheCreatedFolderAndRefusesWritableEntries)
{
    if (!file_security_standin_active()) GTEST_SKIP() << "the full judgement applies here";
    test::TempDir base;
    auto root = base / "HalvexManager";
    ASSERT_TRUE(open_protected_data_root_at(base.path()));
    test::write_file(root / "settings.json", "{}");
    auto accepted = open_protected_data_root_at(base.path());
    ASSERT_TRUE(accepted) << accepted.error().message;
    accepted->handle.close();

    auto everyone = from_sddl(L"D:(A;;FA;;;SY)(A;;FA;;;WD)");
    auto dacl = read_dacl(everyone.get());
    ASSERT_TRUE(dacl);
    auto file = root / "settings.json";
    ASSERT_EQ(SetNamedSecurityInfoW(const_cast<wchar_t*>(file.c_str()), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION,
                  nullptr, nullptr, dacl->acl, nullptr),
        ERROR_SUCCESS);
    auto refused = open_protected_data_root_at(base.path());
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message,
        "Protected data object grants access to an untrusted principal: " + platform::path_display(file));
}

}  // namespace
}  // namespace halvex::platform::win32

#endif
