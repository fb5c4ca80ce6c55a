/*
 * Exercises the detection of installed audio hosts in its stages: text helpers read versions and
 * match keys, a folder walk and the uninstall entries produce raw installs, and
 * hosts_from_installs reduces those to named hosts with a flag. The folder tests lay out a real
 * tree in a temporary directory with make_tree and scan it. The uninstall tests run
 * read_uninstall_entries over FakeKey, an in-memory key that can fail or never end, and on Windows
 * over real keys too. Expected lists are compared whole, so order and surplus items count as well.
 */
#include "daw/detection.hpp"
#include "platform/path_text.hpp"
#include "support/platform_setup.hpp"
#include "support/temp_dir.hpp"

#include <cstring>
#include <fstream>
#include <gtest/gtest.h>
#include <map>

#ifdef _WIN32
#include <windows.h>
#endif

namespace halvex {
namespace {

using Hosts = std::vector<DetectedHost>;

// Returns an optional so that the result compares directly with version_from_text. Parts left out
// are zero, so v(24) equals 24.0.0.
std::optional<HostVersion> v(std::uint32_t a, std::uint32_t b = 0, std::uint32_t c = 0)
{
    return HostVersion { a, b, c };
}

TEST(HostText, VersionFromText)
{
    // The first number outside an architecture word wins: in "REAPER (x64) 7.1" the 64 is skipped
    // and 7.1 is read. A year such as 2024 is shortened to 24. A part too large for 32 bits voids
    // the whole version, so "v1.99999999999" gives nothing rather than 1, while a trailing dot as
    // in "7." does no harm.
    struct Case {
        const char* text;
        std::optional<HostVersion> expected;
    } cases[] = {
        { "REAPER (x64) 7.1", v(7, 1) },
        { "Setup_x86_64_3.2", v(3, 2) },
        { "1920x1080", v(1920) },
        { "Win64 build", std::nullopt },
        { "build 12345678901", std::nullopt },
        { "FL Studio 2024", v(24) },
        { "FL Studio 2024.1", v(24, 1) },
        { "Bitwig Studio 5.2.4-beta", v(5, 2, 4) },
        { "arm64ec-x64 9", v(9) },
        { "x86abc 4", v(4) },  // not an architecture word, but digits after an x are skipped
        { "v1.99999999999", std::nullopt },
        { "7.", v(7) },
        { "", std::nullopt },
    };
    for (const auto& c : cases)
        EXPECT_EQ(version_from_text(c.text), c.expected) << c.text;
}

TEST(HostText, MatchKeysPlistsAndExecLines)
{
    // Spaces, hyphens, underscores and dots vanish from the key, so different spellings of one
    // product name meet.
    EXPECT_EQ(host_match_key("n-Track Studio 10"), "ntrackstudio10");
    // Lower-casing reaches beyond ASCII: Ä becomes ä.
    EXPECT_EQ(host_match_key("FL_Studio.ÄB"), "flstudioäb");
    // Another element may stand between the key and its string, and the value is trimmed.
    EXPECT_EQ(plist_string_value("<key>A</key><integer>1</integer><string> x </string></string>", "A"), "x");
    // An unclosed string counts as no value, not as the text up to the end.
    EXPECT_FALSE(plist_string_value("<key>A</key><string>x", "A"));
    EXPECT_FALSE(plist_string_value("<key>B</key><string>x</string>", "A"));
    // The quotes hold a path with spaces together and are dropped; the arguments after it are cut
    // off.
    EXPECT_EQ(desktop_exec_program(R"("/opt/My App/bin/app" %U)"), std::filesystem::path("/opt/My App/bin/app"));
    EXPECT_EQ(desktop_exec_program("carla --x"), std::filesystem::path("carla"));
    // A field code alone is a placeholder for files, not a program.
    EXPECT_TRUE(desktop_exec_program("%f").empty());
}

// A tree under the candidate folder: a name ending in "/" is a folder.
void make_tree(const std::filesystem::path& root, const std::vector<std::pair<std::string, std::string>>& entries)
{
    for (const auto& [name, bytes] : entries) {
        auto p = root / platform::path_from_utf8(name);
        if (name.ends_with("/"))
            std::filesystem::create_directories(p);
        else {
            // Parents are made here, so an entry can name a deeply nested file without listing its
            // folders.
            std::filesystem::create_directories(p.parent_path());
            test::write_file(p, bytes);
        }
    }
}

TEST(HostDetection, Examples)
{
    struct Case {
        const char* what;
        // Name and bytes of each item as make_tree takes them; the bytes of a folder are ignored.
        std::vector<std::pair<std::string, std::string>> tree;
        // Uninstall entries: display name, version hint, install folder under the root ("" none).
        std::vector<std::tuple<std::string, std::optional<HostVersion>, std::string>> registered;
        // The flag depends on the version for some hosts: FL Studio is false at 2024 and true at
        // 2024.1, Bitwig Studio false at 5.1 and true at 5.2. Carla is true with no version at
        // all. Several installs of one host give one item.
        Hosts expected;
    } cases[] = {
        { "REAPER registered", { { "REAPER/reaper.exe", "x" } }, { { "REAPER", v(7, 10), "REAPER" } },
            { { "REAPER", true } } },
        { "REAPER folder only", { { "REAPER/", "" } }, {}, { { "REAPER", false } } },
        { "FL Studio 2024", {}, { { "FL Studio 2024", std::nullopt, "" } }, { { "FL Studio", false } } },
        { "FL Studio 2024.1", {}, { { "FL Studio 2024.1", std::nullopt, "" } }, { { "FL Studio", true } } },
        { "Studio One", { { "PreSonus/Studio One 6/Studio One.exe", "x" } }, {}, { { "Studio One", false } } },
        { "Carla", { { "Carla/", "" } }, {}, { { "Carla", true } } },
        { "two Bitwigs", { { "Bitwig Studio 5.1/", "" }, { "Bitwig Studio 4.2/", "" } }, {},
            { { "Bitwig Studio", false } } },
        { "Bitwig program in a versioned folder",
            { { "Bitwig Studio 5.2/Bitwig Studio.exe", "x" }, { "Bitwig Studio 5.2/bitwig-studio", "x" } }, {},
            { { "Bitwig Studio", true } } },
        { "desktop entry",
            { { "apps/ardour.desktop",
                "[Desktop Entry]\r\n# Name=Carla\nName=Ardour 8\nExec=\"/opt/Ardour-8.1/ardour8\" %f\n"
                "[Desktop Action x]\nName=Mixcraft\n" } },
            {}, { { "Ardour", false } } },
        { "several hosts in table order", { { "Carla/", "" }, { "Ableton Live 12/", "" }, { "Halvexudio.exe", "x" } },
            {}, { { "Halvexudio", true }, { "Carla", true }, { "Ableton Live", false } } },
        { "nothing", { { "Readme.txt", "x" } }, {}, {} },
    };
    for (const auto& c : cases) {
        // A new directory for each row keeps one row's tree out of the next row's scan.
        test::TempDir dir;
        auto root = dir / "Programs";
        // Needed for rows with an empty tree, which still scan an existing folder.
        std::filesystem::create_directories(root);
        make_tree(root, c.tree);
        std::vector<UninstallEntry> entries;
        for (const auto& [name, hint, folder] : c.registered) {
            UninstallEntry e;
            // Without a hint the version comes from the display name: "FL Studio 2024.1" gives
            // 24.1.
            e.installs.push_back({ name, hint ? hint : version_from_text(name) });
            if (!folder.empty()) {
                std::string location = *platform::path_to_utf8(root / folder);
                e.install_location = location;
                // The folder is a second install with the bare hint; its path is not searched for
                // a version here.
                e.installs.push_back({ location, hint });
            }
            entries.push_back(e);
        }
        // In the first row REAPER is both a folder on disk and an entry, yet one host is expected,
        // with the flag that its registered version 7.10 earns.
        EXPECT_EQ(hosts_from_installs(scan_host_folders({ root }, entries)), c.expected) << c.what;
    }
}

TEST(HostDetection, AppBundleIsReadButNotEntered)
{
    test::TempDir dir;
    make_tree(dir.path(),
        { { "Foo.app/Contents/Info.plist",
              "<plist><key>CFBundleName</key><string> Bitwig Studio </string>"
              "<key>CFBundleShortVersionString</key><string>5.2</string></plist>" },
            { "Foo.app/Contents/Carla/", "" } });
    // The bundle gives two installs, one for its trimmed CFBundleName and one for its file name
    // without ".app", both with the version from the plist. The Carla folder inside must not
    // appear.
    auto installs = scan_host_folders({ dir.path() }, {});
    EXPECT_EQ(installs, (std::vector<HostInstall> { { "Bitwig Studio", v(5, 2) }, { "Foo", v(5, 2) } }));
    // "Foo" matches no known host and drops out.
    EXPECT_EQ(hosts_from_installs(installs), (Hosts { { "Bitwig Studio", true } }));
}

TEST(HostDetection, WalkStopsBelowDepthThree)
{
    test::TempDir dir;
    // Counting "a" as depth 0, Carla lies at depth 3 and is still seen, while Ardour lies at depth
    // 4 and is not.
    make_tree(dir.path(), { { "a/b/c/Carla/", "" }, { "a/b/c/d/Ardour/", "" } });
    EXPECT_EQ(hosts_from_installs(scan_host_folders({ dir.path() }, {})), (Hosts { { "Carla", true } }));
}

TEST(HostDetection, WalkExaminesAtMost4096Entries)
{
    // "a", its files and "b" come before "b"'s only entry, whatever the
    // listing order: Carla is the 4096th entry, then, with one file more, the
    // 4097th. (One tree for both: under Wine each file costs a round trip.)
    test::TempDir dir;
    // The count is 1 for "a", 4093 for its files and 1 for "b", which makes 4095 entries before
    // Carla.
    std::filesystem::create_directories(dir / "a" / "b" / "Carla");
    for (int i = 0; i < 4093; ++i)
        std::ofstream(dir / "a" / ("f" + std::to_string(i)));
    EXPECT_EQ(hosts_from_installs(scan_host_folders({ dir.path() }, {})), (Hosts { { "Carla", true } }));
    std::ofstream(dir / "a" / "f4093");
    EXPECT_EQ(hosts_from_installs(scan_host_folders({ dir.path() }, {})), Hosts {});
}

// Registry keys in memory: subkey name -> values (type, bytes).
struct FakeValue {
    platform::RegistryValueType type;
    // Kept as raw bytes so that odd lengths and missing terminators can be expressed.
    std::string bytes;
};
using FakeValues = std::map<std::u16string, FakeValue>;

// Copies the code units in the machine's own byte order. The terminator is two zero bytes, and
// leaving it out imitates a value stored without one.
std::string utf16_bytes(std::u16string_view text, bool terminator = true)
{
    std::string out(reinterpret_cast<const char*>(text.data()), text.size() * 2);
    if (terminator) out.append(2, '\0');
    return out;
}

// A registry key one level deep: its subkeys hold values but no subkeys of their own. The tests
// set its fields to make enumeration fail at one index or go on without end.
class FakeKey final : public platform::RegistryKey {
public:
    // A vector rather than a map, so that the index of each subkey is its place in the test's
    // list.
    std::vector<std::pair<std::u16string, FakeValues>> subkeys;
    FakeValues values;
    // The default is the largest index, which stands for no failure.
    std::uint32_t failing_index = 0xFFFFFFFF;
    std::uint32_t endless_from = 0xFFFFFFFF;  // from here on every index answers a name
    mutable std::uint32_t highest_index = 0;

    platform::SubkeyStatus subkey_name(std::uint32_t index, std::size_t capacity, std::u16string& name) override
    {
        // Recorded before any return, so failed and out-of-range requests count too.
        highest_index = std::max(highest_index, index);
        if (index == failing_index) return platform::SubkeyStatus::Failed;
        if (index >= endless_from) {
            name.assign(1, u'x');
            return platform::SubkeyStatus::Ok;
        }
        if (index >= subkeys.size()) return platform::SubkeyStatus::NoMoreItems;
        // The capacity includes room for a terminator: a name of 512 units fails at capacity 512
        // and fits at 513.
        if (subkeys[index].first.size() >= capacity) return platform::SubkeyStatus::Failed;
        name = subkeys[index].first;
        return platform::SubkeyStatus::Ok;
    }

    std::unique_ptr<platform::RegistryKey> open_subkey(const std::u16string& name) override
    {
        for (const auto& [n, vals] : subkeys)
            if (n == name) {
                auto sub = std::make_unique<FakeKey>();
                // The values are copied, so the opened subkey does not depend on its parent
                // staying alive.
                sub->values = vals;
                return sub;
            }
        return nullptr;
    }

    // Follows the usual two-step query: an empty buffer succeeds and tells the size, a buffer that
    // is too small fails but still tells it, and an absent value gives a default result.
    platform::ValueQuery query_value(const std::u16string& name, std::span<std::byte> buffer) override
    {
        auto it = values.find(name);
        if (it == values.end()) return {};
        const auto& [type, bytes] = it->second;
        if (!buffer.empty()) {
            if (buffer.size() < bytes.size()) return { false, type, static_cast<std::uint32_t>(bytes.size()) };
            std::memcpy(buffer.data(), bytes.data(), bytes.size());
        }
        return { true, type, static_cast<std::uint32_t>(bytes.size()) };
    }
};

FakeValue sz(std::u16string_view text)
{
    return { platform::RegistryValueType::String, utf16_bytes(text) };
}

TEST(UninstallEntries, RegistryRules)
{
    using T = platform::RegistryValueType;
    FakeKey key;
    // Rows 0, 7, 8 and 9 yield entries. The others fall away for having no name or location, a key
    // name that is too long, a wrong type, an odd byte count, a size of 16386 bytes, or a failed
    // enumeration. That last row and the long key name also show that a failure skips one subkey
    // and does not end the reading.
    key.subkeys = {
        { u"reaper",
            { { u"DisplayName", sz(u" REAPER (x64) ") }, { u"DisplayVersion", sz(u"7.10") },
                { u"InstallLocation", { T::ExpandString, utf16_bytes(u"C:\\Program Files\\REAPER") } } } },
        { u"no name", { { u"DisplayVersion", sz(u"1.0") } } },
        { std::u16string(512, u'k'), { { u"DisplayName", sz(u"Carla") } } },
        { u"dword", { { u"DisplayName", { T::Other, std::string(4, '\1') } } } },
        { u"odd", { { u"DisplayName", { T::String, std::string(3, 'a') } } } },
        { u"huge", { { u"DisplayName", { T::String, std::string(16386, 'a') } } } },
        { u"failing", { { u"DisplayName", sz(u"Cubase") } } },
        { u"blank", { { u"DisplayName", sz(u"  ") }, { u"InstallLocation", sz(u"D:\\Bitwig Studio 5.2") } } },
        { u"no terminator", { { u"DisplayName", { T::String, utf16_bytes(u"Zrythm", false) } } } },
        { u"lone surrogate", { { u"DisplayName", { T::String, utf16_bytes(u"Carla \xD800") } } } },
    };
    // Index 6 is the "failing" row; a row inserted before it shifts this number.
    key.failing_index = 6;
    auto entries = read_uninstall_entries(key);
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_EQ(entries[0].install_location, "C:\\Program Files\\REAPER");
    // The name is trimmed, and DisplayVersion supplies the version of both installs.
    EXPECT_EQ(entries[0].installs,
        (std::vector<HostInstall> { { "REAPER (x64)", v(7, 10) }, { "C:\\Program Files\\REAPER", v(7, 10) } }));
    // The blank name is dropped but the location still makes an entry, with 5.2 read from the
    // path.
    EXPECT_EQ(entries[1].installs, (std::vector<HostInstall> { { "D:\\Bitwig Studio 5.2", v(5, 2) } }));
    EXPECT_EQ(entries[2].installs, (std::vector<HostInstall> { { "Zrythm", std::nullopt } }));
    // The lone surrogate becomes U+FFFD, whose UTF-8 form is these three bytes.
    EXPECT_EQ(entries[3].installs, (std::vector<HostInstall> { { "Carla \xEF\xBF\xBD", std::nullopt } }));
}

TEST(UninstallEntries, EnumerationStopsAt4096Subkeys)
{
    FakeKey key;
    // Each index now answers a name, so only the reader's own limit can end the loop.
    key.endless_from = 0;
    (void)read_uninstall_entries(key);
    EXPECT_EQ(key.highest_index, 4095u);
}

#ifdef _WIN32
TEST(UninstallEntries, RealRegistryKeys)
{
    // The process id keeps test runs at the same time apart.
    std::wstring base = L"Software\\HalvexManagerTest-" + std::to_wstring(GetCurrentProcessId());
    std::wstring uninstall = base + L"\\Uninstall";
    auto make = [&](const wchar_t* sub, std::initializer_list<std::pair<const wchar_t*, const wchar_t*>> values) {
        HKEY k;
        ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, (uninstall + L"\\" + sub).c_str(), 0, nullptr, 0, KEY_WRITE,
                      nullptr, &k, nullptr),
            ERROR_SUCCESS);
        // The size is in bytes and includes the terminator: "5.2" is stored as 8 bytes.
        for (auto [name, value] : values)
            RegSetValueExW(k, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value),
                static_cast<DWORD>((wcslen(value) + 1) * sizeof(wchar_t)));
        RegCloseKey(k);
    };
    make(L"A", { { L"DisplayName", L"FL Studio 2024" } });
    make(L"B",
        { { L"DisplayName", L"Bitwig Studio" }, { L"DisplayVersion", L"5.2" }, { L"InstallLocation", L"C:\\BWS" } });
    make(L"C", { { L"Publisher", L"nobody" } });
    DWORD number = 7;
    HKEY c;
    RegOpenKeyExW(HKEY_CURRENT_USER, (uninstall + L"\\C").c_str(), 0, KEY_WRITE, &c);
    // A DisplayName that is a number does not count as a name, so C yields no entry.
    RegSetValueExW(c, L"DisplayName", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number), sizeof number);
    RegCloseKey(c);

    // wchar_t is 16 bits wide on Windows, so copying unit by unit loses nothing.
    std::u16string path(uninstall.begin(), uninstall.end());
    auto key = platform::open_registry_key(platform::RegistryRoot::CurrentUser, platform::RegistryView::Default, path);
    ASSERT_TRUE(key);
    auto entries = read_uninstall_entries(*key);
    // Removed before the checks below, since a failed ASSERT leaves the test at once.
    RegDeleteTreeW(HKEY_CURRENT_USER, base.c_str());
    RegDeleteKeyW(HKEY_CURRENT_USER, base.c_str());

    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].installs, (std::vector<HostInstall> { { "FL Studio 2024", v(24) } }));
    EXPECT_EQ(entries[1].install_location, "C:\\BWS");
    EXPECT_EQ(entries[1].installs, (std::vector<HostInstall> { { "Bitwig Studio", v(5, 2) }, { "C:\\BWS", v(5, 2) } }));
    EXPECT_FALSE(
        platform::open_registry_key(platform::RegistryRoot::CurrentUser, platform::RegistryView::Default, path));
}
#else
TEST(UninstallEntries, NoneWithoutARegistry)
{
    EXPECT_TRUE(uninstall_entries().empty());
}
#endif

}  // namespace
}  // namespace halvex
