#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>

#include <wincred.h>
#endif

#include "services/saved_sign_in_store.hpp"
#include "sign_in/system_credential_store.hpp"

#include <cstdlib>

namespace halvex {
namespace {

// On Linux these need a Secret Service: ctest runs them in a session of
// their own (keyring_tests, tests/sign_in/run_with_keyring.sh).
void need_keyring()
{
#ifndef _WIN32
    // GTEST_SKIP returns from this helper alone, so SetUp still goes on to set the names, which
    // TearDown uses even after a skip. What gtest leaves out is the test body.
    if (!std::getenv("HALVEX_KEYRING_SESSION")) GTEST_SKIP() << "runs inside the keyring session of keyring_tests";
#endif
}

// Each test has entries of its own: ctest runs them side by side against
// one store.
class KeyringStore : public ::testing::Test {
protected:
    void SetUp() override
    {
        need_keyring();
        main = std::string("halvex-test-") + ::testing::UnitTest::GetInstance()->current_test_info()->name();
        expiry = main + ".expires";
        device = main + ".device";
        (void)store.clear_sign_in(main, expiry, device);
    }
    void TearDown() override { (void)store.clear_sign_in(main, expiry, device); }
    SystemCredentialStore store;
    std::string main, expiry, device;
};

TEST_F(KeyringStore, RoundTripAndDelete)
{
    EXPECT_EQ(store.read_entry(main), std::nullopt);
    SavedSignIn record { 1700000000000, "halvex_t\xC3\xA9st", "dev-1" };
    ASSERT_TRUE(store.store_sign_in(main, record));
    EXPECT_EQ(store.read_entry(main), saved_sign_in_json(record));
    auto loaded = store.load_sign_in(main, expiry, device);
    ASSERT_TRUE(loaded && *loaded);
    EXPECT_EQ(**loaded, record);
    ASSERT_TRUE(store.write_entry(main, "second"));
    EXPECT_EQ(store.read_entry(main), "second");
    EXPECT_TRUE(store.delete_entry(main));
    EXPECT_EQ(store.read_entry(main), std::nullopt);
    EXPECT_TRUE(store.delete_entry(main));  // a missing entry counts as deleted
}

TEST_F(KeyringStore, MigratesTheOlderFormInPlace)
{
    // The older form is a bare token with two side entries. Loading trims the blanks around the
    // token, writes one record under main and removes the side entries.
    ASSERT_TRUE(store.write_entry(main, " halvex_old\n"));
    ASSERT_TRUE(store.write_entry(expiry, "4102444800000"));
    ASSERT_TRUE(store.write_entry(device, "dev-old"));
    auto loaded = store.load_sign_in(main, expiry, device);
    ASSERT_TRUE(loaded && *loaded);
    EXPECT_EQ(**loaded, (SavedSignIn { 4102444800000, "halvex_old", "dev-old" }));
    EXPECT_EQ(store.read_entry(expiry), std::nullopt);
    EXPECT_EQ(store.read_entry(device), std::nullopt);
    EXPECT_EQ(parse_saved_sign_in(store.read_entry(main).value()), **loaded);
}

TEST_F(KeyringStore, TheLongestSecretFitsAndOneMoreUnitDoesNot)
{
    std::string longest(1280, 'x');
    auto written = store.write_entry(main, longest);
    ASSERT_TRUE(written) << written.error().message;
    EXPECT_EQ(store.read_entry(main), longest);
    auto refused = store.write_entry(main, longest + "x");
    EXPECT_FALSE(refused);
    EXPECT_EQ(store.read_entry(main), longest);
}

#ifdef _WIN32
std::wstring to_wide(const std::string& ascii)
{
    return std::wstring(ascii.begin(), ascii.end());
}

TEST_F(KeyringStore, WindowsCredentialLayout)
{
    ASSERT_TRUE(store.write_entry(main, "h\xC3\xA9"));
    PCREDENTIALW found = nullptr;
    ASSERT_TRUE(CredReadW((to_wide(main) + L".halvex-updater").c_str(), CRED_TYPE_GENERIC, 0, &found));
    EXPECT_EQ(found->Type, static_cast<DWORD>(CRED_TYPE_GENERIC));
    EXPECT_EQ(std::wstring(found->UserName), to_wide(main));
    EXPECT_EQ(found->Persist, static_cast<DWORD>(CRED_PERSIST_ENTERPRISE));
    EXPECT_EQ(found->AttributeCount, 0u);
    ASSERT_EQ(found->CredentialBlobSize, 4u);  // UTF-16LE, no terminator
    // Two characters, three bytes in UTF-8, become 68 00 E9 00. The explicit length keeps the
    // comparison from stopping at the first zero byte.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(found->CredentialBlob), 4), std::string("h\0\xE9\0", 4));
    CredFree(found);

    // A secret that is not UTF-16 reads as none.
    CREDENTIALW odd {};
    // The credential struct takes pointers to writable text, so both strings must live until
    // CredWriteW returns.
    std::wstring target = to_wide(main) + L".halvex-updater";
    std::wstring user = to_wide(main);
    // Three bytes can't be split into two-byte units.
    BYTE blob[3] = { 'a', 0, 'b' };
    odd.Type = CRED_TYPE_GENERIC;
    odd.TargetName = target.data();
    odd.UserName = user.data();
    odd.CredentialBlob = blob;
    odd.CredentialBlobSize = 3;
    odd.Persist = CRED_PERSIST_ENTERPRISE;
    ASSERT_TRUE(CredWriteW(&odd, 0));
    EXPECT_EQ(store.read_entry(main), std::nullopt);
}
#endif

}  // namespace
}  // namespace halvex
