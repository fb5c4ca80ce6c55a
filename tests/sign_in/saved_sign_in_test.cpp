/*
 * Checks the rules for keeping a sign-in: its JSON form, the move from the older three-entry form,
 * the expiry arithmetic, and the calls that remember, load and clear it. Most tests put raw text
 * into a MemoryStore, run one operation, then compare the result, the remaining entries and the
 * log of writes and deletes. An empty log is the proof that a load only read. The tests on
 * Services share one store with them, so they can look at or damage entries between calls. Entry
 * names are mostly spelled out, so a changed name constant fails here. The last test uses the
 * system store instead.
 */
#include "services/services.hpp"
#include "sign_in/memory_store.hpp"
#include "sign_in/saved_sign_in.hpp"
#include "sign_in/system_credential_store.hpp"

#include <gtest/gtest.h>
#include <limits>
#include <memory>

namespace halvex {
namespace {

using test::MemoryStore;

// The store must stay declared above the services, because members are initialised in that order
// and services_new takes the store. The configuration is empty and there is no browser, as these
// tests need no website.
struct Fixture {
    std::shared_ptr<MemoryStore> store = std::make_shared<MemoryStore>();
    std::shared_ptr<Services> services = services_new({}, "/data", store, nullptr);
};

// The strict load, which migrates the older form and reports malformed data as an error. The
// lenient load is called directly where a test wants it.
Result<std::optional<SavedSignIn>> load(MemoryStore& store)
{
    return store.load_sign_in(main_entry, expiry_entry, device_entry);
}

TEST(SavedSignIn, StoredFormIsCompactWithSortedKeysAndNulls)
{
    // The braces give expiry, token and device in that order, while the stored text has its keys
    // sorted. The exact text is compared, so a change in spacing or key order fails.
    EXPECT_EQ(saved_sign_in_json({ 1700000000000, "halvex_abc", "dev-1" }),
        R"({"device_id":"dev-1","expiry_ms":1700000000000,"token":"halvex_abc"})");
    EXPECT_EQ(
        saved_sign_in_json({ std::nullopt, "t", std::nullopt }), R"({"device_id":null,"expiry_ms":null,"token":"t"})");
    // A negative expiry is an ordinary value and is written as it is, not turned into null.
    EXPECT_EQ(saved_sign_in_json({ -5, "t", std::nullopt }), R"({"device_id":null,"expiry_ms":-5,"token":"t"})");
}

TEST(SavedSignIn, ParseRules)
{
    struct Row {
        const char* text;
        std::optional<SavedSignIn> expected;
    };
    // A missing key and a null mean the same, an empty device counts as none, and unknown keys are
    // ignored. An expiry must be a whole number within 64 signed bits: 9223372036854775807 passes
    // and one more is refused, not clamped. The token must be a non-empty string. A bare token in
    // the last row is refused too, since recognising the older form is the load's job and not the
    // parser's.
    const Row rows[] = {
        { R"({"token":"t"})", SavedSignIn { std::nullopt, "t", std::nullopt } },
        { R"( {"token":"t","expiry_ms":null,"device_id":null} )", SavedSignIn { std::nullopt, "t", std::nullopt } },
        { R"({"token":"t","expiry_ms":-9223372036854775808})", SavedSignIn { INT64_MIN, "t", std::nullopt } },
        { R"({"token":"t","expiry_ms":9223372036854775807})", SavedSignIn { INT64_MAX, "t", std::nullopt } },
        { R"({"token":"t","device_id":"","extra":[1]})", SavedSignIn { std::nullopt, "t", std::nullopt } },
        { R"({"token":"t","device_id":"d"})", SavedSignIn { std::nullopt, "t", "d" } },
        { R"({"token":"t","expiry_ms":9223372036854775808})", std::nullopt },
        { R"({"token":"t","expiry_ms":1.5})", std::nullopt },
        { R"({"token":"t","expiry_ms":"5"})", std::nullopt },
        { R"({"token":"t","expiry_ms":true})", std::nullopt },
        { R"({"token":"t","expiry_ms":[1]})", std::nullopt },
        { R"({"token":"t","expiry_ms":{}})", std::nullopt },
        { R"({"token":"t","device_id":5})", std::nullopt },
        { R"({"token":""})", std::nullopt },
        { R"({"token":5})", std::nullopt },
        { R"({"expiry_ms":5})", std::nullopt },
        { R"(["token"])", std::nullopt },
        { R"({"token":"t"} x)", std::nullopt },
        { "halvex_token", std::nullopt },
    };
    for (const auto& row : rows)
        EXPECT_EQ(parse_saved_sign_in(row.text), row.expected) << row.text;
}

TEST(SavedSignIn, RecordLoadsWithoutWriting)
{
    MemoryStore store;
    store.entries["device-default"] = R"({"token":"halvex_x","expiry_ms":5,"device_id":"d"})";
    auto loaded = load(store);
    ASSERT_TRUE(loaded && *loaded);
    EXPECT_EQ(**loaded, (SavedSignIn { 5, "halvex_x", "d" }));
    // The store logs writes and deletes but not reads, so an empty log means that a record in the
    // current form was not written back.
    EXPECT_TRUE(store.log.empty());
    MemoryStore empty;
    auto none = load(empty);
    // An empty store is a success holding no sign-in, not an error. Callers must test both layers
    // of the result.
    ASSERT_TRUE(none);
    EXPECT_EQ(*none, std::nullopt);
}

TEST(SavedSignIn, OlderFormIsMigratedWithTrimmedTokenAndSideEntries)
{
    MemoryStore store;
    // Line ends and blanks around the token are dropped, while the expiry and device come from
    // their own entries.
    store.entries["device-default"] = "\r\n  halvex_legacy-token \n";
    store.entries["device-default.expires"] = "-1700";
    store.entries["device-default.device"] = "dev-9";
    auto loaded = load(store);
    ASSERT_TRUE(loaded && *loaded);
    SavedSignIn expected { -1700, "halvex_legacy-token", "dev-9" };
    EXPECT_EQ(**loaded, expected);
    EXPECT_EQ(store.entries,
        (std::map<std::string, std::string, std::less<>> { { "device-default", saved_sign_in_json(expected) } }));
    // The order is part of the rule: the full record is written before the side entries are
    // deleted. If the steps stopped in between, the expiry and device would still be in the
    // record.
    EXPECT_EQ(store.log,
        (std::vector<std::string> {
            "write device-default", "delete device-default.expires", "delete device-default.device" }));
}

TEST(SavedSignIn, OlderFormPrefixCases)
{
    struct Row {
        const char* main;
        bool migrates;
    };
    // The prefix alone is enough and needs nothing after it, but it must match in full and in
    // lower case. Text that is neither a record nor prefixed is malformed, even when it is valid
    // JSON such as [1,2].
    for (auto row :
        { Row { "halvex_", true }, Row { "halve_", false }, Row { "HALVEX_abc", false }, Row { "other_abcdef", false },
            Row { "   ", false }, Row { "[1,2]", false }, Row { R"({"token":1})", false } }) {
        MemoryStore store;
        store.entries["device-default"] = row.main;
        auto loaded = load(store);
        if (row.migrates) {
            ASSERT_TRUE(loaded && *loaded) << row.main;
            EXPECT_EQ((*loaded)->token, row.main);
        } else {
            EXPECT_EQ(loaded, std::unexpected(AppError::sign_in("Saved sign-in data is malformed."))) << row.main;
            // Refused data is left in place: nothing is written or deleted.
            EXPECT_TRUE(store.log.empty());
        }
    }
}

TEST(SavedSignIn, BadOlderExpiryLeavesAllThreeEntries)
{
    // Unlike the token, the expiry text is not trimmed, so " 5" and "5 " fail. An empty text, a
    // lone sign, a fraction, hexadecimal and one more than INT64_MAX fail as well.
    for (const char* expiry : { " 5", "", "5 ", "1.5", "+", "9223372036854775808", "0x10" }) {
        MemoryStore store;
        store.entries = { { "device-default", "halvex_tok" }, { "device-default.expires", expiry },
            { "device-default.device", "d" } };
        auto before = store.entries;
        EXPECT_EQ(load(store), std::unexpected(AppError::sign_in("Saved sign-in expiry is malformed."))) << expiry;
        EXPECT_EQ(store.entries, before);
        EXPECT_TRUE(store.log.empty());
        // The lenient load meets the same bad expiry but gives no sign-in instead of an error.
        EXPECT_EQ(store.load_sign_in_lenient(main_entry, expiry_entry, device_entry), std::nullopt);
    }
    MemoryStore store;
    // A plus sign in front of digits is accepted, so "+42" gives 42, and an empty device entry
    // becomes no device.
    store.entries
        = { { "device-default", "halvex_tok" }, { "device-default.expires", "+42" }, { "device-default.device", "" } };
    EXPECT_EQ(store.load_sign_in_lenient(main_entry, expiry_entry, device_entry),
        (SavedSignIn { 42, "halvex_tok", std::nullopt }));
    EXPECT_TRUE(store.log.empty());  // the lenient load never migrates
}

TEST(SavedSignIn, MigrationFailuresAreReported)
{
    MemoryStore store;
    store.entries = { { "device-default", "halvex_tok" }, { "device-default.expires", "7" } };
    store.failing_writes.insert("device-default");
    // When the record can't be written, the main entry must keep the older token, so that a later
    // load can try the migration again.
    EXPECT_FALSE(load(store));
    EXPECT_EQ(store.entries.at("device-default"), "halvex_tok");

    store.failing_writes.clear();
    store.failing_deletes.insert("device-default.expires");
    auto loaded = load(store);
    ASSERT_FALSE(loaded);
    EXPECT_NE(loaded.error().message.find("device-default.expires"), std::string::npos);
    // The write came before the failing delete, so the record with expiry 7 is already stored
    // although the load reported an error.
    EXPECT_EQ(parse_saved_sign_in(store.entries.at("device-default")), (SavedSignIn { 7, "halvex_tok", std::nullopt }));
}

TEST(SavedSignIn, ClearDeletesAllThreeAndReportsTheFirstFailure)
{
    MemoryStore store;
    // Clearing a store that holds nothing succeeds, so callers need not look first.
    EXPECT_TRUE(store.clear_sign_in(main_entry, expiry_entry, device_entry));
    store.entries = { { "device-default", "x" }, { "device-default.expires", "1" }, { "device-default.device", "d" } };
    // Both side entries refuse deletion. Three logged deletes show that a failure doesn't stop the
    // later ones, and the message names the expiry entry because it is tried before the device.
    store.failing_deletes = { "device-default.expires", "device-default.device" };
    store.log.clear();
    auto cleared = store.clear_sign_in(main_entry, expiry_entry, device_entry);
    ASSERT_FALSE(cleared);
    EXPECT_NE(cleared.error().message.find("injected device-default.expires"), std::string::npos);
    EXPECT_EQ(store.log.size(), 3u);
    EXPECT_FALSE(store.entries.contains("device-default"));
}

TEST(SavedSignIn, ExpiryArithmetic)
{
    // Lifetimes are in seconds, results in milliseconds, and each lifetime is shortened by a
    // margin. 3600 s loses 60 s, giving 3,540,000 ms; 300 s loses 30 s, giving 270,000; 1 s loses
    // 100 ms, giving 900.
    EXPECT_EQ(sign_in_expiry_after(1000, 3600), 1000 + 3540000);
    EXPECT_EQ(sign_in_expiry_after(1000, 300), 1000 + 270000);
    EXPECT_EQ(sign_in_expiry_after(1000, 0), 1000);
    EXPECT_EQ(sign_in_expiry_after(1000, 1), 1000 + 900);
    constexpr auto u64_max = std::numeric_limits<std::uint64_t>::max();
    // Results past the 64-bit range stop at INT64_MAX. This covers both a huge lifetime and a
    // clock value that is itself near the end.
    EXPECT_EQ(sign_in_expiry_after(1000, u64_max), INT64_MAX);
    EXPECT_EQ(sign_in_expiry_after(INT64_MAX - 10, 3600), INT64_MAX);
    // The moment of expiry already counts as expired. A sign-in without an expiry stays valid even
    // at the largest clock value.
    EXPECT_TRUE(sign_in_expired(1000, 1000));
    EXPECT_FALSE(sign_in_expired(1001, 1000));
    EXPECT_FALSE(sign_in_expired(std::nullopt, INT64_MAX));
}

TEST(SavedSignIn, RememberSavesTheRecordWithItsExpiry)
{
    Fixture f;
    // The clock is read on both sides of the call, because the exact moment used inside is
    // unknown. The saved expiry must lie between the two readings plus the shortened lifetime.
    std::int64_t before = sign_in_clock_ms();
    ASSERT_TRUE(remember_sign_in(*f.services, { 3600, "halvex_new", "dev" }));
    std::int64_t after = sign_in_clock_ms();
    auto record = parse_saved_sign_in(f.store->entries.at("device-default"));
    ASSERT_TRUE(record);
    EXPECT_EQ(record->token, "halvex_new");
    EXPECT_EQ(record->device_id, "dev");
    EXPECT_GE(*record->expiry_ms, before + 3540000);
    EXPECT_LE(*record->expiry_ms, after + 3540000);
    EXPECT_EQ(load_access_token(*f.services), "halvex_new");

    // A second sign-in replaces the first completely: no expiry or device is carried over from the
    // earlier record.
    ASSERT_TRUE(remember_sign_in(*f.services, { std::nullopt, "halvex_forever", std::nullopt }));
    EXPECT_EQ(parse_saved_sign_in(f.store->entries.at("device-default")),
        (SavedSignIn { std::nullopt, "halvex_forever", std::nullopt }));
}

TEST(SavedSignIn, ZeroLifetimeIsExpiredAtOnceAndForgotten)
{
    Fixture f;
    // A lifetime of 0 makes the expiry equal to the current time, and equality counts as expired,
    // so no waiting is needed here.
    ASSERT_TRUE(remember_sign_in(*f.services, { 0, "halvex_short", std::nullopt }));
    f.store->entries["device-default.expires"] = "1";  // a leftover side entry goes too
    EXPECT_EQ(load_access_token(*f.services),
        std::unexpected(AppError::catalog("unauthorized", "Your sign-in expired. Sign in again.")));
    EXPECT_TRUE(f.store->entries.empty());
    // The first load removed the entries, so the second finds none and its message changes from
    // expired to not signed in.
    EXPECT_EQ(load_access_token(*f.services), std::unexpected(AppError::catalog("Sign in first.")));
    EXPECT_FALSE(has_valid_sign_in(*f.services));
}

TEST(SavedSignIn, MalformedEntryIsNoSignIn)
{
    Fixture f;
    f.store->entries["device-default"] = R"({"token":"t","expiry_ms":"soon"})";
    EXPECT_EQ(load_access_token(*f.services), std::unexpected(AppError::catalog("Sign in first.")));
    EXPECT_FALSE(has_valid_sign_in(*f.services));
    // Unlike an expired sign-in, an unreadable one is not deleted by loading it.
    EXPECT_TRUE(f.store->entries.contains("device-default"));
    f.store->entries["device-default"] = R"({"token":"t"})";
    EXPECT_TRUE(has_valid_sign_in(*f.services));
}

// A cancel token whose answer is set when it is built. It returns at once whatever the duration,
// and true means that the work may go on.
class FixedToken final : public CancelToken {
public:
    explicit FixedToken(bool cancelled)
        : cancelled_(cancelled)
    {
    }
    bool wait_unless_cancelled(std::chrono::nanoseconds) override { return !cancelled_; }

private:
    bool cancelled_;
};

TEST(SavedSignIn, StoreFailureAndCancelAreSignInErrors)
{
    Fixture f;
    FixedToken cancelled(true);
    // The token says cancelled from the start, so the call must give up before it writes anything.
    EXPECT_EQ(remember_sign_in_unless_cancelled(*f.services, { 60, "halvex_t", std::nullopt }, cancelled),
        std::unexpected(sign_in_cancelled()));
    EXPECT_TRUE(f.store->entries.empty());
    f.store->failing_writes.insert("device-default");
    FixedToken running(false);
    // Not cancelled this time, so the write is tried and the store's own error comes back
    // unchanged.
    EXPECT_EQ(remember_sign_in_unless_cancelled(*f.services, { 60, "halvex_t", std::nullopt }, running),
        std::unexpected(AppError::sign_in("Could not store the token in the system keyring: injected")));
}

TEST(SystemCredentialStore, SecretsOverTheWindowsLimitAreRefusedBeforeTheStore)
{
    SystemCredentialStore store;
    // 1281 UTF-16 code units, fewer UTF-8 bytes than that times two.
    std::string text = std::string(1279, 'a') + "\xF0\x9F\x98\x80";
    // The last character takes four bytes in UTF-8 but two units in UTF-16. That makes 1279 + 2 =
    // 1281 units, or 2562 bytes, just over the Windows limit of 2560, while the UTF-8 text is only
    // 1283 bytes. A check on the UTF-8 size would let it through.
    auto written = store.write_entry("halvex-test-too-long", text);
    ASSERT_FALSE(written);
    EXPECT_TRUE(written.error().message.starts_with("Could not store the token in the system keyring: "));
    EXPECT_EQ(written.error().kind, ErrorKind::SignIn);
    EXPECT_EQ(written.error().io_kind(), IoErrorKind::InvalidInput);
}

}  // namespace
}  // namespace halvex
