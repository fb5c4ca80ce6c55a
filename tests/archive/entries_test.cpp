/*
 * Checks which entry names and extraction plans are accepted, and the exact message when one is
 * refused. name_error and plan_error turn a refusal into its text, which the tests compare with
 * blocked's prefix and the rule's own words. Plans are built by entry, which puts each name
 * through validate_entry_name first, so a plan test also fails if one of its names breaks a name
 * rule. Quoting, device names and lower-casing are tested directly.
 */
#include "archive/entries.hpp"
#include "text/lower_case.hpp"

#include <gtest/gtest.h>

namespace halvex {
namespace {

const ExtractionLimits default_limits;

std::string blocked(const std::string& text)
{
    return "Archive blocked: " + text;
}

std::string name_error(std::string_view name)
{
    auto r = validate_entry_name(name, default_limits);
    EXPECT_FALSE(r) << name;
    // EXPECT_FALSE does not stop the test, and error() must not be called on a result that holds a
    // value.
    if (r) return {};
    EXPECT_EQ(r.error().kind, ErrorKind::Archive);
    EXPECT_EQ(r.error().code, "");
    return r.error().message;
}

std::string repeat(std::size_t n, char c = 'a')
{
    return std::string(n, c);
}

// A path of n components: 3 gives "d/d/d". The first is there before the loop, so 0 also gives
// "d".
std::string components(std::size_t n)
{
    std::string s = "d";
    for (std::size_t i = 1; i < n; ++i)
        s += "/d";
    return s;
}

TEST(EntryName, AcceptedNamesGiveTheirComponents)
{
    EXPECT_EQ(*validate_entry_name("a/b/", default_limits), (std::vector<std::string> { "a", "b" }));
    EXPECT_EQ(*validate_entry_name("Synth.vst3/Contents/x", default_limits),
        (std::vector<std::string> { "Synth.vst3", "Contents", "x" }));
    for (const char* ok : { "a..b", "con1", "com0", "lpt10", "comx", "console", "nul_", "\xc3\xa9t\xc3\xa9" })
        EXPECT_TRUE(validate_entry_name(ok, default_limits)) << ok;
}

TEST(EntryName, EveryBoundPassesAndOneMoreIsRefused)
{
    std::string c255 = repeat(255);
    // 255 + 1 + 255 + 1 + 255 + 1 + 254 + 2 = 1024 bytes. The last component is just "b", so one
    // more byte breaks the limit on the whole name and not the 255 of a component.
    std::string name1024 = c255 + "/" + c255 + "/" + c255 + "/" + repeat(254) + "/b";
    ASSERT_EQ(name1024.size(), 1024u);
    EXPECT_TRUE(validate_entry_name(name1024, default_limits));
    EXPECT_EQ(name_error(name1024 + "b"), blocked("unsafe entry name \"" + name1024 + "b\"."));

    EXPECT_TRUE(validate_entry_name(c255, default_limits));
    EXPECT_EQ(name_error(repeat(256)), blocked("unsafe path component in \"" + repeat(256) + "\"."));

    EXPECT_TRUE(validate_entry_name(components(16), default_limits));
    // The closing slash adds no component, so the depth stays 16.
    EXPECT_TRUE(validate_entry_name(components(16) + "/", default_limits));
    EXPECT_EQ(name_error(components(17)), blocked("entry \"" + components(17) + "\" is nested too deeply."));
}

TEST(EntryName, RefusalsInRuleOrder)
{
    struct Case {
        std::string name;
        std::string message;
    };
    // A name may break several rules, and the message shows which is met first: "C:a" is refused
    // as absolute, not for a colon in a component. Reordering the checks changes these texts even
    // if the same names are refused.
    const Case cases[] = {
        { "", "unsafe entry name \"\"." },
        { std::string("a\0b", 3), "unsafe entry name \"a\\0b\"." },
        { "a\\b", "unsafe entry name \"a\\\\b\"." },
        { "C:\\x", "unsafe entry name \"C:\\\\x\"." },  // the backslash rule comes first
        { "/a", "absolute or control-character entry \"/a\"." },
        { "C:a", "absolute or control-character entry \"C:a\"." },
        { "c:", "absolute or control-character entry \"c:\"." },
        { "a\tb", "absolute or control-character entry \"a\\tb\"." },
        { "a\nb", "absolute or control-character entry \"a\\nb\"." },
        { "a\x1f", "absolute or control-character entry \"a\\u{1f}\"." },
        { "..", "unsafe path component in \"..\"." },
        { "a/../b", "unsafe path component in \"a/../b\"." },
        { "./a", "unsafe path component in \"./a\"." },
        { "a//b", "unsafe path component in \"a//b\"." },
        { "a.", "unsafe path component in \"a.\"." },
        { "a ", "unsafe path component in \"a \"." },
        { " a", "unsafe path component in \" a\"." },
        { "a/\xc2\xa0x", "unsafe path component in \"a/\\u{a0}x\"." },  // no-break space leads
        { "Con.txt", "reserved device name in \"Con.txt\"." },
        { "LPT1", "reserved device name in \"LPT1\"." },
        { "dir/aux.x.y", "reserved device name in \"dir/aux.x.y\"." },
        { "nul.tar.gz", "reserved device name in \"nul.tar.gz\"." },
    };
    for (const auto& c : cases)
        EXPECT_EQ(name_error(c.name), blocked(c.message)) << c.name;
}

TEST(EntryName, ColonsAreRefusedAnywhereInAComponent)
{
    // A colon names an alternate data stream on NTFS: "x:evil" writes a
    // hidden stream of the file x.
    EXPECT_EQ(name_error(":"), blocked("unsafe path component in \":\"."));
    // The colon does not follow a single leading letter here, so the rule that refuses "C:a" does
    // not apply and the component rule has to catch it.
    EXPECT_EQ(name_error("dir/x:evil"), blocked("unsafe path component in \"dir/x:evil\"."));
    EXPECT_EQ(name_error("a/b::$DATA"), blocked("unsafe path component in \"a/b::$DATA\"."));
}

TEST(WindowsDeviceName, EveryFormTheSystemOpensAsADevice)
{
    // Only the part before the first dot counts, without the spaces at its end and ignoring case:
    // "nul  .x" is nul. The superscript digits 1, 2 and 3 (\xc2\xb9, \xc2\xb2, \xc2\xb3) count as
    // port numbers.
    for (const char* device :
        { "con", "CON", "prn", "aux", "Nul", "com1", "COM9", "lpt1", "lpt9", "con.txt", "nul.tar.gz", "con .txt",
            "nul  .x", "com1 ", "conin$", "CONOUT$.log", "com\xc2\xb9", "LPT\xc2\xb2", "com\xc2\xb3.txt" })
        EXPECT_TRUE(is_windows_device_name(device)) << device;
    for (const char* plain :
        { "com0", "lpt0", "com10", "con1", "cons", "xcon", "connect.txt", "com\xc2\xb4", "lpt", "", "a.con" })
        EXPECT_FALSE(is_windows_device_name(plain)) << plain;
    // The space stands before the extension and not at the end of the component, so the device
    // rule must refuse this name.
    EXPECT_EQ(name_error("con .txt"), blocked("reserved device name in \"con .txt\"."));
    EXPECT_EQ(name_error("dir/COM\xc2\xb9.dll"), blocked("reserved device name in \"dir/COM\xc2\xb9.dll\"."));
}

TEST(QuotedName, EscapesQuotesControlsAndMarks)
{
    EXPECT_EQ(quoted_entry_name("it's"), "\"it's\"");
    EXPECT_EQ(quoted_entry_name("a\"b\\c"), "\"a\\\"b\\\\c\"");
    EXPECT_EQ(quoted_entry_name(std::string("\t\r\n\0", 4)), "\"\\t\\r\\n\\0\"");
    EXPECT_EQ(quoted_entry_name("\x7f"), "\"\\u{7f}\"");
    EXPECT_EQ(quoted_entry_name("e\xcc\x81"), "\"e\\u{301}\"");  // combining acute
    EXPECT_EQ(quoted_entry_name("a\xe2\x80\x8b"), "\"a\\u{200b}\"");  // zero-width space
    EXPECT_EQ(quoted_entry_name("\xc3\xa9 \xe6\x97\xa5"), "\"\xc3\xa9 \xe6\x97\xa5\"");
}

TEST(UnicodeLower, FullMapping)
{
    EXPECT_EQ(unicode_lower("Read Me.TXT"), "read me.txt");
    EXPECT_EQ(unicode_lower("\xc3\x89T\xc3\x89"), "\xc3\xa9t\xc3\xa9");  // ÉTÉ
    EXPECT_EQ(unicode_lower("\xce\xa3"), "\xcf\x83");  // Σ
    // Two bytes become three, so lower-cased text can be longer than its input.
    EXPECT_EQ(unicode_lower("\xc4\xb0"), "i\xcc\x87");  // İ to two characters
}

PlannedEntry entry(std::string name, std::uint64_t size = 0)
{
    auto components = validate_entry_name(name, default_limits);
    EXPECT_TRUE(components) << name;
    // Must be read before the name is moved into the entry below.
    bool folder = name.ends_with('/');
    return PlannedEntry { std::move(name), components.value_or(std::vector<std::string> {}), size, 0, folder };
}

std::string plan_error(const std::vector<PlannedEntry>& plan)
{
    auto r = validate_extraction_plan(plan, default_limits);
    EXPECT_FALSE(r);
    return r ? std::string() : r.error().message;
}

TEST(ExtractionPlan, EntryCountBound)
{
    std::vector<PlannedEntry> plan;
    // f0 to f4999 are 5000 different names, so only the count can refuse the next one.
    for (int i = 0; i < 5000; ++i)
        plan.push_back(entry("f" + std::to_string(i)));
    EXPECT_TRUE(validate_extraction_plan(plan, default_limits));
    plan.push_back(entry("one-more"));
    EXPECT_EQ(plan_error(plan), blocked("too many entries."));
}

TEST(ExtractionPlan, DuplicatesIgnoreCaseAndQuoteTheLaterName)
{
    EXPECT_EQ(plan_error({ entry("A/x"), entry("a/X") }), blocked("duplicate entry \"a/X\"."));
    EXPECT_EQ(plan_error({ entry("Read Me.txt"), entry("read me.TXT") }), blocked("duplicate entry \"read me.TXT\"."));
    // The closing slash does not make a different name: this pair is reported as a duplicate, not
    // as a file used as a folder.
    EXPECT_EQ(plan_error({ entry("a/"), entry("a") }), blocked("duplicate entry \"a\"."));
    // Case is ignored outside ASCII too; an ASCII-only comparison would miss this pair.
    EXPECT_EQ(plan_error({ entry("\xc3\x89t\xc3\xa9"), entry("\xc3\xa9T\xc3\x89") }),
        blocked("duplicate entry \"\xc3\xa9T\xc3\x89\"."));
}

TEST(ExtractionPlan, DeclaredSizeCaps)
{
    const std::uint64_t gib = 1ull << 30;
    EXPECT_TRUE(validate_extraction_plan({ entry("a", gib) }, default_limits));
    EXPECT_EQ(plan_error({ entry("a", gib + 1) }), blocked("declared size exceeds the safety cap."));
    // Each entry is at the cap for one file, and together they are at the cap for the total, 4
    // GiB. The single byte of the fifth then breaks only the total.
    std::vector<PlannedEntry> four { entry("a", gib), entry("b", gib), entry("c", gib), entry("d", gib) };
    EXPECT_TRUE(validate_extraction_plan(four, default_limits));
    four.push_back(entry("e", 1));
    EXPECT_EQ(plan_error(four), blocked("declared size exceeds the safety cap."));
    // The sum saturates instead of wrapping round to a small number.
    EXPECT_EQ(plan_error({ entry("a", 1), entry("b", ~0ull) }), blocked("declared size exceeds the safety cap."));
}

TEST(ExtractionPlan, AFileUsedAsAFolder)
{
    EXPECT_EQ(plan_error({ entry("a"), entry("a/b") }), blocked("a file is also used as a folder."));
    // The folder use comes first and in another case: neither the order of the entries nor their
    // spelling may hide the clash.
    EXPECT_EQ(plan_error({ entry("x/B/c"), entry("x/b") }), blocked("a file is also used as a folder."));
    EXPECT_TRUE(validate_extraction_plan({ entry("a/"), entry("a/b") }, default_limits));
    EXPECT_TRUE(validate_extraction_plan({ entry("a/b") }, default_limits));
}

}  // namespace
}  // namespace halvex
