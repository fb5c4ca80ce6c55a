#include "platform/windows_command_line.hpp"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace halvex {
namespace {

TEST(WindowsCommandLine, QuotesArgumentsSoTheRuntimeReadsThemBack)
{
    const std::pair<const char*, const char*> cases[] = {
        { "/MANAGERUPDATE", "/MANAGERUPDATE" }, { "", "\"\"" }, { "two words", "\"two words\"" },
        { "tab\there", "\"tab\there\"" }, { "say \"hi\"", "\"say \\\"hi\\\"\"" },
        { "C:\\dir\\", "C:\\dir\\" },  // no quotes needed: backslashes stay single
        { "C:\\my dir\\", "\"C:\\my dir\\\\\"" },  // before the closing quote they double
        { "a\\\\\"b", "\"a\\\\\\\\\\\"b\"" },  // two backslashes and a quote: five and the quote
        { "a\\b c", "\"a\\b c\"" },  // backslashes not before a quote stay single
    };
    for (const auto& [arg, quoted] : cases)
        EXPECT_EQ(quote_windows_argument(arg), quoted) << arg;
}

TEST(WindowsCommandLine, TheProgramInQuotesThenTheArguments)
{
    const std::vector<std::string> args { "/MANAGERUPDATE", "/NORESTART" };
    EXPECT_EQ(windows_command_line("C:\\Data\\staging folder\\halvex-manager-update-1.exe", args),
        "\"C:\\Data\\staging folder\\halvex-manager-update-1.exe\" /MANAGERUPDATE /NORESTART");
    EXPECT_EQ(windows_command_line("C:\\a.exe", {}), "\"C:\\a.exe\"");
    EXPECT_EQ(windows_command_line("C:\\a\"b.exe", args), std::nullopt);
    EXPECT_EQ(windows_command_line(std::string("C:\\a\0.exe", 9), args), std::nullopt);
    EXPECT_EQ(windows_command_line("C:\\a.exe", std::vector<std::string> { std::string("x\0y", 3) }), std::nullopt);
}

}  // namespace
}  // namespace halvex
