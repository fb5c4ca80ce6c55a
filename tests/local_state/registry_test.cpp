/*
 * Checks how installation records are read from and written to installed.json, and how the receipt
 * last-install.json captures them. Records go from JSON text into InstalledRecord values and back
 * out as one compact line with sorted keys. Reading is all or nothing: a missing file is an empty
 * list, but one bad element refuses the lot. The receipt takes previousRegistry from the registry
 * file as it stands at that moment, so the order of the two writes decides what it holds.
 */
#include "local_state/receipts.hpp"
#include "local_state/registry.hpp"
#include "platform/path_text.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <tuple>

namespace halvex {
namespace {

// Gives one placed entry a backup and the other none, so both forms pass through writing and
// reading. The Windows paths are used on every platform; elsewhere the backslashes are ordinary
// characters in a name.
InstalledRecord sample(std::string key, std::string version, bool side = false)
{
    InstalledRecord r;
    r.key = std::move(key);
    r.name = "Halvex Tessera";
    r.version = std::move(version);
    r.placed = { { platform::path_from_utf8("C:\\Program Files\\Common Files\\CLAP\\Tessera.clap"),
                     platform::path_from_utf8("C:\\Program Files\\Common Files\\CLAP\\Tessera.clap.halvex-backup-1") },
        { platform::path_from_utf8("C:\\Program Files\\Common Files\\VST3\\Tessera.vst3"), std::nullopt } };
    r.previous_version = "1.0.0";
    r.side = side;
    return r;
}

// Uses load_installed_records, whose errors carry the sentence naming the file. The tests on field
// values call read_installed_records directly.
Result<std::vector<InstalledRecord>> load(const test::TempDir& dir)
{
    return load_installed_records(dir.path());
}

TEST(InstalledRecords, MissingFileIsAnEmptyList)
{
    test::TempDir dir;
    auto records = load(dir);
    // A missing file is a success, unlike an empty one, which the table below refuses.
    ASSERT_TRUE(records);
    EXPECT_TRUE(records->empty());
}

// Each failure names the file and what is wrong with it; the JSON reader's
// own description is not checked word for word.
TEST(InstalledRecords, UnreadableFilesFailWholeNamingTheFileAndTheFault)
{
    // A good record to put in front of a bad one, so the refusal shows that a valid neighbour does
    // not save the file.
    const std::string valid
        = R"({"key":"a","name":"A","version":"1","placed":[{"installed":"/p/A.clap","backup":null}]})";
    const std::pair<const char*, std::string> reader_cases[] = {
        { "empty file", "" },
        { "trailing text", "[] x" },
    };
    // Faults inside an element get this wrapping, which tells the user to keep the file. A
    // top-level value of the wrong type does not, as the first case shows.
    auto invalid = [](const std::string& what) {
        return "Invalid installation record (" + what + "); preserve installed.json and repair it before continuing.";
    };
    // Places count from 1 and are stacked from the outside in. With a good record first and a
    // faulty one second the message says "record 2", while a bad backup in the only record reads
    // "record 1: placed entry 1:" and then the field.
    const std::tuple<const char*, std::string, std::string> cases[] = {
        { "an object", "{}", "invalid type: object, expected an array" },
        { "one bad element", "[" + valid + R"(,{"key":"b","name":"B","placed":[]}])",
            invalid("record 2: \"version\" is missing or not a string") },
        { "not an object", "[" + valid + ",5]", invalid("record 2 is not an object") },
        { "backup 0", R"([{"key":"a","name":"A","version":"1","placed":[{"installed":"/p","backup":0}]}])",
            invalid("record 1: placed entry 1: \"backup\" is neither a string nor null") },
        { "installed missing", R"([{"key":"a","name":"A","version":"1","placed":[{"backup":null}]}])",
            invalid("record 1: placed entry 1: \"installed\" is missing or not a string") },
        { "placed element not an object", R"([{"key":"a","name":"A","version":"1","placed":["/p"]}])",
            invalid("record 1: placed entry 1 is not an object") },
        { "placed missing", R"([{"key":"a","name":"A","version":"1"}])",
            invalid("record 1: \"placed\" is missing or not an array") },
        { "key a number", R"([{"key":1,"name":"A","version":"1","placed":[]}])",
            invalid("record 1: \"key\" is missing or not a string") },
    };
    // ASSERT_FALSE leaves only this lambda, so a case that loads by mistake does not keep the
    // later ones from running.
    auto expect_refused = [](const char* name, const std::string& bytes, const std::string& what) {
        test::TempDir dir;
        test::write_file(dir / "installed.json", bytes);
        auto records = load(dir);
        ASSERT_FALSE(records) << name;
        const std::string start
            = "Installation records could not be read: " + platform::path_display(dir / "installed.json") + ": ";
        // An empty text stands for a fault worded by the JSON reader. Then only the prefix is
        // compared, together with the fact that something follows it.
        if (what.empty()) {
            EXPECT_TRUE(records.error().message.starts_with(start)) << name << ": " << records.error().message;
            EXPECT_GT(records.error().message.size(), start.size()) << name;
        } else {
            EXPECT_EQ(records.error().message, start + what) << name;
        }
        EXPECT_EQ(records.error().kind, ErrorKind::Local);
        EXPECT_EQ(records.error().code, "");
        EXPECT_EQ(test::read_file(dir / "installed.json"), bytes) << name;  // never repaired
    };
    for (const auto& [name, bytes] : reader_cases)
        expect_refused(name, bytes, "");
    for (const auto& [name, bytes, what] : cases)
        expect_refused(name, bytes, what);
}

// A file the system cannot read is named with the system's own text.
TEST(InstalledRecords, AnUnreadableFileIsNamed)
{
    test::TempDir dir;
    // A folder under the file's name makes the read fail whatever rights the test runs with, which
    // taking permissions away would not do for an administrator.
    std::filesystem::create_directory(dir / "installed.json");
    auto records = load(dir);
    ASSERT_FALSE(records);
    EXPECT_TRUE(records.error().message.starts_with(
        "Installation records could not be read: " + platform::path_display(dir / "installed.json") + ": "))
        << records.error().message;
    // The number differs between systems, so the test only asks that one came through.
    EXPECT_NE(records.error().os_code(), 0);
}

TEST(InstalledRecords, DefaultsAreFilledAndWrittenBackInSortedOrder)
{
    test::TempDir dir;
    // Optional fields are forgiving: side and previousVersion have the wrong type, channel is
    // null, build and backup are absent, and "extra" is unknown. None of this refuses the file,
    // though a backup that is present with the wrong type does, as the table above shows.
    test::write_file(dir / "installed.json",
        R"( [{"version":"2.0","name":"Tessera","key":"tessera","placed":[{"installed":"C:\\P\\T.clap"}],)"
        R"("side":"yes","previousVersion":3,"channel":null,"extra":true}] )");
    auto records = read_installed_records(dir.path());
    ASSERT_TRUE(records) << records.error().message;
    ASSERT_EQ(records->size(), 1u);
    const auto& r = (*records)[0];
    EXPECT_EQ(r.channel, "stable");
    EXPECT_EQ(r.build, "");
    EXPECT_FALSE(r.side);
    EXPECT_FALSE(r.previous_version);
    EXPECT_FALSE(r.placed[0].backup);

    ASSERT_TRUE(write_installed_records(dir.path(), *records));
    // Writing back spells the defaults out and drops what was not understood: "yes" became false,
    // 3 became null and "extra" is gone.
    EXPECT_EQ(test::read_file(dir / "installed.json"),
        R"([{"build":"","channel":"stable","key":"tessera","name":"Tessera",)"
        R"("placed":[{"backup":null,"installed":"C:\\P\\T.clap"}],"previousVersion":null,"side":false,)"
        R"("version":"2.0"}])");
}

TEST(InstalledRecords, RoundTrip)
{
    test::TempDir dir;
    std::vector<InstalledRecord> records { sample("tessera", "1.2.0"), sample("tessera", "1.1.0", true) };
    records[1].channel = "beta";
    // The two bytes are the UTF-8 form of a single letter outside ASCII, which must survive the
    // trip through JSON.
    records[1].build = "b7 \xC3\xA9";
    records[1].previous_version.reset();
    // The folder new-data does not exist yet, so the write has to create it.
    ASSERT_TRUE(write_installed_records(dir / "new-data", records));
    EXPECT_EQ(read_installed_records(dir / "new-data"), records);
}

TEST(InstalledRecords, APathWithoutUtf8FormWritesNothing)
{
    test::TempDir dir;
    test::write_file(dir / "installed.json", "[]");
    auto r = sample("k", "1");
#ifdef _WIN32
    // A lone low surrogate is not valid UTF-16, so this path cannot be turned into UTF-8.
    r.placed[0].installed = std::filesystem::path(std::wstring { L'C', L':', L'\\', static_cast<wchar_t>(0xDC00) });
#else
    // The byte 0xFE never occurs in UTF-8, yet POSIX file names may contain it.
    r.placed[0].installed = std::filesystem::path(std::string("/p/\xfe.clap"));
#endif
    // Both writers must fail without a trace: the registry keeps its old bytes and no receipt
    // appears.
    EXPECT_FALSE(write_installed_records(dir.path(), { r }));
    EXPECT_FALSE(write_last_install(dir.path(), r.placed));
    EXPECT_EQ(test::read_file(dir / "installed.json"), "[]");
    EXPECT_FALSE(test::present(dir / "last-install.json"));
}

TEST(InstalledRecords, Identity)
{
    std::vector<InstalledRecord> records { sample("tessera", "1.2.0"), sample("tessera", "1.0.0", true),
        sample("tessera", "1.1.0", true) };
    // A main copy is found by its key alone, a side copy by key and version. The result points
    // into the vector passed in, so it is good only while that vector stays unchanged.
    EXPECT_EQ(find_installed_record(records, "tessera", false, "9.9.9"), &records[0]);  // main: any version
    EXPECT_EQ(find_installed_record(records, "tessera", true, "1.1.0"), &records[2]);
    // Version 1.2.0 is present, but as the main copy, so a search among the side copies finds
    // nothing.
    EXPECT_EQ(find_installed_record(records, "tessera", true, "1.2.0"), nullptr);
    EXPECT_EQ(find_installed_record(records, "other", false, "1.2.0"), nullptr);
    // The same identity applies between records: main copies at 1.2.0 and 3.0 are one copy, while
    // the side copies 1.0.0 and 1.1.0 are two.
    EXPECT_TRUE(same_installed_copy(records[0], sample("tessera", "3.0")));
    EXPECT_FALSE(same_installed_copy(records[0], records[1]));
    EXPECT_FALSE(same_installed_copy(records[1], records[2]));
}

TEST(LastInstall, PreviousRegistryIsTheRegistryAtTheTimeOfWriting)
{
    test::TempDir dir;
    std::vector<InstalledRecord> before { sample("a", "1") };
    ASSERT_TRUE(write_installed_records(dir.path(), before));
    // An install writes the receipt first, then the registry.
    ASSERT_TRUE(write_last_install(dir.path(), sample("b", "2").placed));
    // Had this come before the receipt, previousRegistry would hold both "a" and "b" instead of
    // the single earlier record.
    ASSERT_TRUE(write_installed_records(dir.path(), { sample("a", "1"), sample("b", "2") }));
    auto receipt = nlohmann::json::parse(test::read_file(dir / "last-install.json"));
    EXPECT_EQ(receipt["schema"], 1);
    ASSERT_EQ(receipt["previousRegistry"].size(), 1u);
    // Entries in the receipt have the same form as in the registry, so the same parser reads them.
    EXPECT_EQ(parse_installed_record(receipt["previousRegistry"][0]), before[0]);
    EXPECT_EQ(receipt["placed"].size(), 2u);
    // Parsing would hide the layout, so the raw text is checked for compact output with keys in
    // sorted order.
    EXPECT_TRUE(test::read_file(dir / "last-install.json").starts_with(R"({"placed":[{"backup":)"));

    // An uninstall writes the registry first, then an empty receipt.
    ASSERT_TRUE(write_installed_records(dir.path(), { sample("b", "2") }));
    // The registry already lacks "a" here, so after an uninstall previousRegistry shows the state
    // after the removal, not before it.
    ASSERT_TRUE(write_last_install(dir.path(), {}));
    receipt = nlohmann::json::parse(test::read_file(dir / "last-install.json"));
    EXPECT_EQ(receipt["placed"], nlohmann::json::array());
    ASSERT_EQ(receipt["previousRegistry"].size(), 1u);
    EXPECT_EQ(receipt["previousRegistry"][0]["key"], "b");
}

TEST(LastInstall, AnInvalidRegistryStopsTheWrite)
{
    test::TempDir dir;
    test::write_file(dir / "installed.json", "{}");
    // Even with nothing placed, the registry has to be read for previousRegistry. One that cannot
    // be read means no receipt, rather than a receipt claiming an empty registry.
    EXPECT_FALSE(write_last_install(dir.path(), {}));
    EXPECT_FALSE(test::present(dir / "last-install.json"));
}

}  // namespace
}  // namespace halvex
