/*
 * Checks how settings.json is read and written, and how the default install folder for a file is
 * chosen. Reading is lenient: unusable content gives the defaults and a bad field falls back
 * alone, but without a plain file of that name there is no value at all. Saving is strict, as a
 * folder that cannot be written as text refuses the save and leaves the old file. The install
 * folder tests depend on environment variables, which they set through EnvOverride.
 */
#include "local_state/settings.hpp"
#include "platform/path_text.hpp"
#include "platform/system.hpp"
#include "support/env_override.hpp"
#include "support/platform_setup.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace halvex {
namespace {

struct Case {
    const char* name;
    const char* file;  // nullptr: no settings.json
    Settings expected;
};

// Takes a value for each field, so a row shows its whole expected result. std::nullopt means no
// folder was chosen, which is not the same as an empty path.
Settings with(std::optional<std::string> clap_dir, bool clap_on, std::optional<std::string> vst3_dir, bool vst3_on,
    bool automatic)
{
    Settings s;
    s.clap = { clap_dir ? std::optional(platform::path_from_utf8(*clap_dir)) : std::nullopt, clap_on };
    s.vst3 = { vst3_dir ? std::optional(platform::path_from_utf8(*vst3_dir)) : std::nullopt, vst3_on };
    s.vst3_auto = automatic;
    return s;
}

TEST(Settings, ReadingTable)
{
    const Settings defaults;
    // A row changes only what its file says validly. installDir fills the folder of each format
    // lacking its own: with "D:\\P" there and "E:\\C" under clap, clap keeps E:\C and vst3 gets
    // D:\P. An empty folder counts as none. A wrong type costs only its own field, so enabled
    // "yes" leaves vst3 off but keeps "/v". Bytes that are not UTF-8 spoil the whole file, so the
    // false for vst3Auto in that row is lost too.
    const Case cases[] = {
        { "missing file", nullptr, defaults },
        { "not json", "{clap:", defaults },
        { "not utf-8", "{\"vst3Auto\":false,\"x\":\"\xff\"}", defaults },
        { "json null", "null", defaults },
        { "an array", "[1,2]", defaults },
        { "legacy installDir only", R"({"installDir":"D:\\Plugins"})",
            with("D:\\Plugins", true, "D:\\Plugins", false, true) },
        { "own dir beats installDir", R"({"installDir":"D:\\P","clap":{"dir":"E:\\C","enabled":false}})",
            with("E:\\C", false, "D:\\P", false, true) },
        { "empty dir", R"({"clap":{"dir":"","enabled":true}})", with(std::nullopt, true, std::nullopt, false, true) },
        { "empty installDir", R"({"installDir":"","vst3":{"enabled":true}})",
            with(std::nullopt, true, std::nullopt, true, true) },
        { "enabled as a string", R"({"vst3":{"enabled":"yes","dir":"/v"}})",
            with(std::nullopt, true, "/v", false, true) },
        { "format not an object", R"({"clap":true,"vst3":"x","vst3Auto":false})",
            with(std::nullopt, true, std::nullopt, false, false) },
        { "vst3Auto wrong type", R"({"vst3Auto":"false"})", defaults },
        { "dir a number", R"({"clap":{"dir":5}})", defaults },
        { "all set", R"({"clap":{"dir":"/c","enabled":false},"vst3":{"dir":"/v","enabled":true},"vst3Auto":false})",
            with("/c", false, "/v", true, false) },
    };
    for (const auto& c : cases) {
        test::TempDir dir;
        if (c.file) test::write_file(dir / "settings.json", c.file);
        auto loaded = load_settings(dir.path());
        // Only the missing file gives no value; a file full of junk still loads as the defaults.
        if (!c.file) {
            EXPECT_FALSE(loaded) << c.name;
            continue;
        }
        ASSERT_TRUE(loaded) << c.name;
        EXPECT_EQ(*loaded, c.expected) << c.name;
    }
}

TEST(Settings, AFolderOrALinkByThatNameLoadsNothing)
{
    test::TempDir dir;
    std::filesystem::create_directory(dir / "settings.json");
    EXPECT_FALSE(load_settings(dir.path()));

    test::TempDir other;
    // The target holds valid settings, so following the link would have produced a value.
    test::write_file(other / "real.json", R"({"vst3Auto":false})");
    HALVEX_MAKE_LINK_OR_SKIP(other / "real.json", other / "settings.json", false);
    EXPECT_FALSE(load_settings(other.path()));
}

TEST(Settings, SavedDefaultsAreOneCompactSortedLine)
{
    test::TempDir dir;
    // The folder "data" does not exist yet, so saving has to create it.
    ASSERT_TRUE(save_settings(dir / "data", Settings {}));
    EXPECT_EQ(test::read_file(dir / "data" / "settings.json"),
        R"({"clap":{"dir":null,"enabled":true},"vst3":{"dir":null,"enabled":false},"vst3Auto":true})");
}

TEST(Settings, LegacyFolderIsWrittenBackAsBothDirs)
{
    test::TempDir dir;
    test::write_file(dir / "settings.json", R"({"installDir":"D:\\Plugins"})");
    // Loading spreads installDir over both formats and saving writes only the present fields. The
    // old key is gone afterwards, and loading again gives the same settings.
    ASSERT_TRUE(save_settings(dir.path(), *load_settings(dir.path())));
    EXPECT_EQ(test::read_file(dir / "settings.json"),
        R"({"clap":{"dir":"D:\\Plugins","enabled":true},"vst3":{"dir":"D:\\Plugins","enabled":false},)"
        R"("vst3Auto":true})");
    EXPECT_EQ(load_settings(dir.path()), with("D:\\Plugins", true, "D:\\Plugins", false, true));
}

TEST(Settings, AFolderWithoutUnicodeFormIsNotSavedAndTheFileKept)
{
    test::TempDir dir;
    test::write_file(dir / "settings.json", "{}");
    Settings s;
#ifdef _WIN32
    // A lone high surrogate has no valid Unicode form.
    s.clap.dir = std::filesystem::path(std::wstring { L'C', L':', L'\\', static_cast<wchar_t>(0xD800) });
#else
    // The byte 0xFF never occurs in UTF-8.
    s.clap.dir = std::filesystem::path(std::string("/plugins/\xff"));
#endif
    auto saved = save_settings(dir.path(), s);
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error().kind, IoErrorKind::InvalidInput);
    EXPECT_EQ(test::read_file(dir / "settings.json"), "{}");
}

using test::EnvOverride;

TEST(Settings, DefaultInstallFolder)
{
#ifdef _WIN32
    const std::string common = "C:\\Program Files\\Common Files";
    const char *clap = "CLAP", *vst3 = "VST3";
#else
    const std::string common = "/opt/common";
    const char *clap = "clap", *vst3 = "vst3";
#endif
    EnvOverride env;
    // Both variables are set, to different folders, to show that this one wins. On Windows,
    // CommonProgramFiles names the x86 folder when a 32-bit process asks.
    env.set("CommonProgramW6432", common);
    env.set("CommonProgramFiles", "/elsewhere");
    env.set("HALVEX_MANAGER_HOME", std::nullopt);
    EXPECT_EQ(default_install_folder("Halvex Tessera.clap"), platform::path_from_utf8(common) / clap);
    // The ending is matched without regard to case.
    EXPECT_EQ(default_install_folder("Halvex Tessera.VST3"), platform::path_from_utf8(common) / vst3);
    // std::filesystem sees no extension in ".clap", so this holds only if the end of the name
    // itself is compared. "clap" without the dot, further down, is no plug-in.
    EXPECT_EQ(default_install_folder(".clap"), platform::path_from_utf8(common) / clap);
    ASSERT_TRUE(platform::user_profile_folder());
    EXPECT_EQ(default_install_folder("readme.txt"), *platform::user_profile_folder() / "Halvex Manager");
    EXPECT_EQ(default_install_folder("clap"), *platform::user_profile_folder() / "Halvex Manager");

    env.set("CommonProgramW6432", std::nullopt);
    EXPECT_EQ(default_install_folder("x.clap"), platform::path_from_utf8("/elsewhere") / clap);

    env.set("HALVEX_MANAGER_HOME", "/home/tester");
    EXPECT_EQ(default_install_folder("Manager.exe"), platform::path_from_utf8("/home/tester") / "Halvex Manager");
    env.set("HALVEX_MANAGER_HOME", "");  // set but empty still counts
    // The empty value is used as it is instead of falling back to the profile folder, which leaves
    // a relative path.
    EXPECT_EQ(default_install_folder("Manager.exe"), std::filesystem::path("Halvex Manager"));
}

}  // namespace
}  // namespace halvex
