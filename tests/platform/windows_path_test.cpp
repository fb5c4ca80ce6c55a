/*
 * Checks the rules for path text: which Windows and POSIX paths count as absolute, how a full
 * Windows path gets its verbatim form, and how a path becomes NUL-terminated UTF-16. These tests
 * work on text alone and so run on every platform. The last test needs Windows, since it resolves
 * a relative path against the current folder before the same verbatim rewriting.
 */
#include "base/utf.hpp"
#include "platform/path_text.hpp"
#include "platform/windows_path.hpp"

#include <gtest/gtest.h>

#ifdef _WIN32
#include "platform/win32/paths.hpp"
#endif

namespace halvex {
namespace {

struct GrammarCase {
    const char* text;
    bool absolute;
};

TEST(WindowsPathGrammar, AcceptsOnlyAbsolutePaths)
{
    // Drive-relative and rooted paths are refused because their meaning depends on the process's
    // current folder or drive, so the same text could name different files.
    const GrammarCase cases[] = {
        { "C:\\Program Files\\Common Files\\CLAP\\Foo.clap", true },
        { "c:/x/y.vst3", true },
        { "D:\\", true },
        { "\\\\server\\share\\CLAP\\Foo.clap", true },
        { "\\\\server\\share", true },
        { "//server/share/x", true },
        { "\\\\?\\C:\\x\\Foo.clap", true },
        { "\\\\?\\UNC\\server\\share\\x", true },
        { "\\\\.\\C:\\x", true },
        { "Foo.clap", false },  // relative
        { "CLAP\\Foo.clap", false },  // relative
        { "C:Foo.clap", false },  // drive-relative
        { "C:", false },  // drive-relative
        { "\\CLAP\\Foo.clap", false },  // rooted without a drive
        { "/CLAP/Foo.clap", false },  // rooted without a drive
        { "\\\\server", false },  // UNC without a share
        { "\\\\server\\", false },
        { "\\\\\\share", false },  // UNC without a server
        { "1:\\x", false },
        { "", false },
    };
    for (const auto& c : cases)
        EXPECT_EQ(is_absolute_windows_path(c.text), c.absolute) << c.text;
}

TEST(PosixPathGrammar, AcceptsOnlyAbsolutePaths)
{
    EXPECT_TRUE(is_absolute_posix_path("/usr/lib/clap/Foo.clap"));
    EXPECT_TRUE(is_absolute_posix_path("/"));
    EXPECT_FALSE(is_absolute_posix_path("lib/Foo.clap"));
    EXPECT_FALSE(is_absolute_posix_path("./Foo.clap"));
    // A drive letter means nothing on POSIX, where this is a relative name containing a colon and
    // a backslash.
    EXPECT_FALSE(is_absolute_posix_path("C:\\x"));
    EXPECT_FALSE(is_absolute_posix_path(""));
}

TEST(VerbatimPath, FromFullPaths)
{
    struct Case {
        std::u16string in, out;
    };
    // Windows does not normalise what follows the verbatim prefix, so forward slashes must be
    // turned here. A share trades its two leading slashes for the UNC prefix, a device prefix is
    // replaced, and a path that is already verbatim stays as it is.
    const Case cases[] = {
        { u"C:/x/y", u"\\\\?\\C:\\x\\y" },
        { u"C:\\x\\y", u"\\\\?\\C:\\x\\y" },
        { u"\\\\server\\share\\x", u"\\\\?\\UNC\\server\\share\\x" },
        { u"//server/share/x", u"\\\\?\\UNC\\server\\share\\x" },
        { u"\\\\?\\C:\\already", u"\\\\?\\C:\\already" },
        { u"\\\\?\\UNC\\server\\share", u"\\\\?\\UNC\\server\\share" },
        { u"\\\\.\\C:\\device", u"\\\\?\\C:\\device" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(verbatim_from_full_path(c.in), c.out) << utf16_to_utf8_lossy(c.in);
}

TEST(WidePath, AppendsOneNulAndChangesNothingElse)
{
    auto w = wide_path(platform::path_from_utf8("C:/x/\xC3\xA9.clap"));
    // The NUL is part of the string and counts in its size; the forward slashes stay, unlike in
    // the verbatim form.
    EXPECT_EQ(w, (std::u16string { u'C', u':', u'/', u'x', u'/', 0x00E9, u'.', u'c', u'l', u'a', u'p', u'\0' }));
}

#ifdef _WIN32
std::u16string as_u16(const std::wstring& w)
{
    // wchar_t is 16 bits wide on Windows, so units are copied one for one.
    return std::u16string(w.begin(), w.end());
}

TEST(VerbatimPath, SystemMakesRelativePathsAbsoluteFirst)
{
    auto cwd = std::filesystem::current_path().wstring();
    auto v = platform::verbatim_wide_path("x/y.clap");
    ASSERT_TRUE(v) << v.error().message;
    std::wstring expected = L"\\\\?\\" + cwd;
    // A current folder at a drive root already ends in a backslash, and a second one would not be
    // collapsed in a verbatim path.
    if (expected.back() != L'\\') expected += L'\\';
    expected += L"x\\y.clap";
    expected.push_back(L'\0');
    EXPECT_EQ(as_u16(*v), as_u16(expected));

    auto drive = platform::verbatim_wide_path("C:/x/y");
    ASSERT_TRUE(drive);
    EXPECT_EQ(as_u16(*drive), std::u16string(u"\\\\?\\C:\\x\\y") + u'\0');
    EXPECT_FALSE(platform::verbatim_wide_path(""));
    // The explicit length keeps the NUL and the b after it; without it the string would end at the
    // NUL and be a valid path.
    EXPECT_FALSE(platform::verbatim_wide_path(std::wstring(L"C:\\a\0b", 6)));
}
#endif

}  // namespace
}  // namespace halvex
