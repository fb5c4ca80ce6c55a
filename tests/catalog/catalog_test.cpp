/*
 * Checks how build_catalog merges release lists and installed records into one entry per product,
 * together with the matching and naming helpers it rests on. The two builders make filled-in
 * releases and records, windows_catalog() fixes the target at windows on x86_64, and versions_of()
 * turns an entry's version list into text, so that contents and order are compared in one step.
 * Tests that need another target call build_catalog or the matching helpers directly. They cover
 * eligibility, duplicate versions, the offered release, side copies, and product keys and order.
 */
#include "catalog/catalog.hpp"

#include <gtest/gtest.h>

namespace halvex {
namespace {

// The url carries card, version and platform but not channel or arch, so releases that differ in
// platform can be told apart by url alone.
Release release(std::string card, std::string version, std::string channel = "stable", std::string platform = "windows",
    std::string arch = "x86_64")
{
    Release r;
    r.id = std::string(36, '-');
    r.name = card + "-" + version + ".zip";
    r.sha256 = std::string(64, '0');
    r.url = "https://example.test/" + card + "/" + version + "/" + platform;
    // The moves come last: name, url and display_name above read these strings, which are
    // unspecified once moved from.
    r.version = std::move(version);
    r.build = "b";
    r.display_name = "Name of " + card;
    r.platform = std::move(platform);
    r.arch = std::move(arch);
    r.card_id = std::move(card);
    r.channel = std::move(channel);
    return r;
}

InstalledRecord record(std::string key, std::string version, bool side = false)
{
    InstalledRecord r;
    r.key = std::move(key);
    // Reads r.key because the parameter key has just been moved from.
    r.name = "Installed " + r.key;
    r.version = std::move(version);
    r.channel = "stable";
    r.build = "ib";
    r.side = side;
    return r;
}

std::vector<CatalogEntry> windows_catalog(
    const std::vector<Release>& releases, const std::vector<InstalledRecord>& records = {})
{
    return build_catalog(releases, records, "windows", "x86_64");
}

// Marks each version that has no url. Releases from release() have one, so the mark singles out
// rows that come from an installed record.
std::vector<std::string> versions_of(const CatalogEntry& entry)
{
    std::vector<std::string> out;
    for (const Release& r : entry.versions)
        out.push_back(r.version + (r.url.empty() ? " (no url)" : ""));
    return out;
}

using Versions = std::vector<std::string>;

TEST(Catalog, EmptyInEmptyOut)
{
    EXPECT_TRUE(windows_catalog({}).empty());
}

TEST(Catalog, WorkedCase)
{
    // The two 2.1-beta.1 releases collapse into one row and the record adds a row for 1.9, so four
    // inputs give three versions, newest first.
    auto catalog = windows_catalog(
        { release("p", "2.0"), release("p", "2.1-beta.1", "beta"), release("p", "2.1-beta.1", "beta", "windows-x64") },
        { record("p", "1.9") });
    // ASSERT rather than EXPECT, because indexing an empty catalog below would be out of range.
    ASSERT_EQ(catalog.size(), 1u);
    const CatalogEntry& e = catalog[0];
    EXPECT_EQ(versions_of(e), (Versions { "2.1-beta.1", "2.0", "1.9 (no url)" }));
    EXPECT_EQ(e.versions[0].platform, "windows");  // the later duplicate has the larger platform text
    EXPECT_EQ(e.offered.version, "2.0");
    EXPECT_EQ(e.offer, OfferState::Update);
    EXPECT_EQ(e.key, "p");
    EXPECT_EQ(e.display_name, "Name of p");
    ASSERT_TRUE(e.main_copy);
    EXPECT_EQ(e.main_copy->version, "1.9");
    EXPECT_FALSE(e.is_manager);

    // The row made from a record takes its display name, key, build, channel and version from the
    // record. The fields a record cannot supply stay empty.
    const Release& installed = e.versions[2];
    EXPECT_EQ(installed.display_name, "Installed p");
    EXPECT_EQ(installed.card_id, "p");
    EXPECT_EQ(installed.build, "ib");
    EXPECT_EQ(installed.channel, "stable");
    EXPECT_TRUE(installed.id.empty() && installed.name.empty() && installed.sha256.empty());
    EXPECT_TRUE(installed.platform.empty() && installed.arch.empty() && !installed.size);
}

TEST(Catalog, OnlyInstalledProducts)
{
    // Without any release the offered version falls back to the newest installed one, here 1.2
    // from the side copy. The state is still UpToDate although the main copy is 1.0.
    auto catalog = windows_catalog({}, { record("solo", "1.0"), record("solo", "1.2", true) });
    ASSERT_EQ(catalog.size(), 1u);
    const CatalogEntry& e = catalog[0];
    EXPECT_EQ(versions_of(e), (Versions { "1.2 (no url)", "1.0 (no url)" }));
    EXPECT_EQ(e.offered.version, "1.2");
    EXPECT_EQ(e.offer, OfferState::UpToDate);
    EXPECT_EQ(e.display_name, "Installed solo");
}

TEST(Catalog, PlatformMatching)
{
    // Short names are understood on the current side only: win matches windows-x64, but a release
    // marked win or mac is refused. The platform word must end at a separator, so windows_x86_64
    // passes while windows10 and linuxish fail. An unlisted system such as freebsd does not even
    // match itself.
    struct Case {
        const char* current;
        const char* release;
        bool matches;
    };
    const Case cases[] = {
        { "windows", "windows", true },
        { "windows", "Windows", true },
        { "win", "windows-x64", true },
        { "windows", "win", false },
        { "windows", "windows10", false },
        { "windows", "", false },
        { "windows", "windows_x86_64", true },
        { "Mac", "osx", true },
        { "darwin", "macos-arm64", true },
        { "macos", "darwin", true },
        { "osx", "mac", false },
        { "linux", "linux", true },
        { "linux", "Linux x86_64", true },
        { "linux", "linuxish", false },
        { "freebsd", "freebsd", false },
    };
    // platform_matches takes the release text first, the reverse of the table's column order.
    for (const auto& c : cases)
        EXPECT_EQ(platform_matches(c.release, c.current), c.matches) << c.current << " / " << c.release;
}

TEST(Catalog, ArchitectureMatching)
{
    // Both the arch field and an architecture suffix in the platform text must fit: windows-arm64
    // is refused even when arch says x86_64. A universal build needs the word in both places and a
    // Mac as the current platform. An empty or unknown arch is refused, even when both sides say
    // riscv64.
    struct Case {
        const char* current_platform;
        const char* current_arch;
        const char* platform;
        const char* arch;
        bool matches;
    };
    const Case cases[] = {
        { "windows", "x86_64", "windows", "x86_64", true },
        { "windows", "x86_64", "windows", "AMD64", true },
        { "windows", "x86_64", "windows", "x64", true },
        { "windows", "x86_64", "windows", "X86_64", true },
        { "windows", "x86_64", "windows", "x86 64", true },
        { "windows", "x86_64", "windows", "", false },
        { "windows", "x86_64", "windows", "x86", false },
        { "windows", "x86_64", "windows", "arm64", false },
        { "windows", "x86_64", "windows-arm64", "x86_64", false },
        { "windows", "x86_64", "windows-x64", "amd64", true },
        { "windows", "x86_64", "windows-x86_64", "x64", true },
        { "windows", "x86_64", "windows-aarch64", "x64", false },
        { "windows", "x86_64", "windows", "universal", false },
        { "windows", "x86_64", "osx-universal", "universal", false },
        { "macos", "aarch64", "macos-universal", "Universal", true },
        { "mac", "x86_64", "darwin-universal", "universal", true },
        { "macos", "aarch64", "macos", "universal", false },
        { "macos", "arm64", "macos-arm64", "aarch64", true },
        { "linux", "riscv64", "linux", "riscv64", false },
    };
    for (const auto& c : cases) {
        Release r;
        r.platform = c.platform;
        r.arch = c.arch;
        EXPECT_EQ(arch_matches(r, c.current_platform, c.current_arch), c.matches)
            << c.current_platform << "/" << c.current_arch << " release " << c.platform << "/" << c.arch;
    }
    // canonical_arch folds aliases into one spelling, while normalize_target_word only lower-cases
    // and turns spaces and underscores into hyphens. That is why x86_64 keeps its underscore in
    // the first and becomes x86-64 in the second.
    EXPECT_EQ(canonical_arch("ARM64"), "aarch64");
    EXPECT_EQ(canonical_arch("x86_64"), "x86_64");
    EXPECT_EQ(normalize_target_word("Windows X86_64 Pro"), "windows-x86-64-pro");

    // Ineligible releases are ignored entirely, also as product keys.
    auto catalog = windows_catalog({ release("arm", "1.0", "stable", "windows", "arm64"),
        release("mac", "1.0", "stable", "macos"), release("ok", "1.0", "stable", "Windows", "AMD64") });
    ASSERT_EQ(catalog.size(), 1u);
    EXPECT_EQ(catalog[0].key, "ok");
}

TEST(Catalog, DuplicateVersionRules)
{
    // Returns the url of the one release that survives, so every call must pass releases of a
    // single key and version text. It uses EXPECT because the ASSERT macros cannot be used in a
    // function that returns a value.
    auto kept = [](std::vector<Release> releases, std::string platform = "windows", std::string arch = "x86_64") {
        auto catalog = build_catalog(releases, {}, platform, arch);
        EXPECT_EQ(catalog.size(), 1u);
        EXPECT_EQ(catalog[0].versions.size(), 1u);
        return catalog[0].versions[0].url;
    };
    // The platform texts differ so that the urls do. The beta has the smaller text, windows
    // against windows-x64, so the platform rule cannot be what lets stable win; trying both orders
    // rules out position as well.
    Release beta = release("p", "1.0", "beta");
    Release stable = release("p", "1.0", "stable", "windows-x64");
    EXPECT_EQ(kept({ beta, stable }), stable.url);
    EXPECT_EQ(kept({ stable, beta }), stable.url);

    // The texts first differ after "windows-x", where '6' sorts before '8', so windows-x64 is the
    // smaller.
    Release stable_a = release("p", "1.0", "stable", "windows-x64");
    Release stable_b = release("p", "1.0", "stable", "windows-x86-64");
    EXPECT_EQ(kept({ stable_a, stable_b }), stable_a.url) << "equal rank: the first stays";
    EXPECT_EQ(kept({ stable_b, stable_a }), stable_a.url) << "a smaller platform text replaces";
    // Only the url changes, which makes the survivor recognisable without touching a field that
    // ranks it.
    Release twin = stable_a;
    twin.url += "?twin";
    EXPECT_EQ(kept({ stable_a, twin }), stable_a.url) << "a full tie keeps the earlier";

    Release alpha = release("p", "1.0", "alpha");
    Release nightly = release("p", "1.0", "nightly");
    EXPECT_EQ(kept({ nightly, beta, alpha }), alpha.url) << "the smaller channel text";
    Release empty_channel = release("p", "1.0", "");
    EXPECT_EQ(kept({ alpha, empty_channel }), empty_channel.url);
    Release stable_upper = release("p", "1.0", "Stable");
    EXPECT_EQ(kept({ stable, stable_upper }), stable.url);
    EXPECT_EQ(kept({ stable_upper, stable }), stable.url) << "only exactly \"stable\" counts as stable";

    // A universal build loses to a native one of the same version, before channel order.
    Release universal = release("p", "1.0", "beta", "macos-universal", "universal");
    // The text gamma sorts after beta, so channel order alone would keep the universal build.
    Release native = release("p", "1.0", "gamma", "macos", "arm64");
    EXPECT_EQ(kept({ universal, native }, "macos", "aarch64"), native.url);
    EXPECT_EQ(kept({ native, universal }, "macos", "aarch64"), native.url);

    // Version texts are exact: 1.0 and 1.0.0 are two versions, kept in manifest order.
    auto catalog = windows_catalog({ release("p", "1.0"), release("p", "1.0.0") });
    // The two texts compare as equal versions, so sorting must leave them in input order.
    EXPECT_EQ(versions_of(catalog[0]), (Versions { "1.0", "1.0.0" }));
}

TEST(Catalog, OfferedRelease)
{
    // A newer beta is listed first but the stable one is offered.
    auto catalog = windows_catalog({ release("p", "2.0-beta.1", "beta"), release("p", "1.5") });
    EXPECT_EQ(versions_of(catalog[0]), (Versions { "2.0-beta.1", "1.5" }));
    EXPECT_EQ(catalog[0].offered.version, "1.5");
    EXPECT_EQ(catalog[0].offer, OfferState::Install);

    // Without a stable release that has a url, the newest with a url is offered.
    catalog = windows_catalog(
        { release("p", "2.0-beta.1", "beta"), release("p", "2.1-alpha", "alpha") }, { record("p", "3.0") });
    // The installed 3.0 leads the list but has no url, so it cannot be offered. 2.1-alpha comes
    // before 2.0-beta.1 because the numbers decide before the pre-release text does.
    EXPECT_EQ(versions_of(catalog[0]), (Versions { "3.0 (no url)", "2.1-alpha", "2.0-beta.1" }));
    EXPECT_EQ(catalog[0].offered.version, "2.1-alpha");
    EXPECT_EQ(catalog[0].offer, OfferState::UpToDate) << "older than the main copy";
}

TEST(Catalog, OfferAgainstTheMainCopy)
{
    struct Case {
        const char* offered;
        const char* installed;
        OfferState offer;
        Versions versions;
    };
    // The offer compares versions by rank, but rows are merged by exact text. 2.0.0 over 2.0 is
    // therefore no update and yet gives two rows, with the release first. For 2.0 over 2.0 the
    // texts agree, and the single row left is the one with the url.
    const Case cases[] = {
        { "2.0.0", "2.0", OfferState::UpToDate, { "2.0.0", "2.0 (no url)" } },
        { "1.0.0", "1.0", OfferState::UpToDate, { "1.0.0", "1.0 (no url)" } },
        { "2.0", "2.1", OfferState::UpToDate, { "2.1 (no url)", "2.0" } },
        { "2.1", "2.0", OfferState::Update, { "2.1", "2.0 (no url)" } },
        { "2.0", "2.0", OfferState::UpToDate, { "2.0" } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.offered) + " over " + c.installed);
        auto catalog = windows_catalog({ release("p", c.offered) }, { record("p", c.installed) });
        ASSERT_EQ(catalog.size(), 1u);
        EXPECT_EQ(catalog[0].offer, c.offer);
        EXPECT_EQ(versions_of(catalog[0]), c.versions);
    }
}

TEST(Catalog, SideCopies)
{
    // The side records are passed oldest first, so the expected newest-first order must come from
    // sorting. The 3.0 record joins the release of the same version instead of adding a row.
    auto catalog = windows_catalog({ release("p", "3.0") },
        { record("p", "1.0", true), record("p", "2.0", true), record("p", "3.0", true), record("other", "1.0") });
    ASSERT_EQ(catalog.size(), 2u);
    // Picks the entry by key, so this test does not depend on how the catalog orders its entries.
    const CatalogEntry& e = catalog[0].key == "p" ? catalog[0] : catalog[1];
    EXPECT_FALSE(e.main_copy);
    EXPECT_EQ(e.offer, OfferState::Install) << "side copies never change the offer";
    ASSERT_EQ(e.side_copies.size(), 3u);
    EXPECT_EQ(e.side_copies[0].version, "3.0");
    EXPECT_EQ(e.side_copies[1].version, "2.0");
    EXPECT_EQ(e.side_copies[2].version, "1.0");
    EXPECT_EQ(versions_of(e), (Versions { "3.0", "2.0 (no url)", "1.0 (no url)" }));

    // The first main record is the main copy; a later one is ignored.
    catalog = windows_catalog({}, { record("q", "1.0"), record("q", "1.1") });
    ASSERT_TRUE(catalog[0].main_copy);
    EXPECT_EQ(catalog[0].main_copy->version, "1.0");
    // The ignored second main record leaves no version row behind either.
    EXPECT_EQ(versions_of(catalog[0]), (Versions { "1.0 (no url)" }));
}

TEST(Catalog, KeysAndOrder)
{
    // With no card id the product key is the lower-cased display name, letters outside ASCII
    // included. Both releases and the record below therefore share one key.
    Release plain = release("", "1.0");
    plain.display_name = "\xC3\x84ther Verb";  // Äther Verb
    Release shouting = release("", "1.1");
    shouting.display_name = "\xC3\xA4THER VERB";
    EXPECT_EQ(product_key(plain), "\xC3\xA4ther verb");

    Release zed = release("zed", "1.0");
    zed.display_name = "zed";
    Release alpha_upper = release("b-key", "1.0");
    alpha_upper.display_name = "ALPHA";
    Release alpha_lower = release("a-key", "1.0");
    alpha_lower.display_name = "alpha";

    auto catalog
        = windows_catalog({ zed, plain, alpha_upper, shouting, alpha_lower }, { record("\xC3\xA4ther verb", "0.9") });
    ASSERT_EQ(catalog.size(), 4u);
    // Names equal but for case keep the order in which their keys first appeared.
    EXPECT_EQ(catalog[0].key, "b-key");
    // The keys would sort the other way round, but both names lower-case to alpha and b-key came
    // first in the input.
    EXPECT_EQ(catalog[1].key, "a-key");
    EXPECT_EQ(catalog[2].key, "zed");
    // The name starts with byte 0xC3, which is above 'z', so it comes last.
    EXPECT_EQ(catalog[3].key, "\xC3\xA4ther verb");
    EXPECT_EQ(versions_of(catalog[3]), (Versions { "1.1", "1.0", "0.9 (no url)" }));
    // The entry shows the name of 1.1, its newest release, although 1.0 came earlier in the input.
    EXPECT_EQ(catalog[3].display_name, "\xC3\xA4THER VERB");

    EXPECT_TRUE(name_less_ignoring_case("abc", "ABCD"));
    // Names equal but for case must give false, since a sort needs a strict order.
    EXPECT_FALSE(name_less_ignoring_case("ABC", "abc"));
    EXPECT_TRUE(name_less_ignoring_case("Zeta", "\xC3\x84ther"));  // byte order after lower-casing
}

}  // namespace
}  // namespace halvex
