// The argument lists of the Linux folder dialogs, as plain values: no test
// opens a real dialog.

#include "platform/folder_dialog.hpp"

#include <gtest/gtest.h>

namespace halvex::platform {
namespace {

TEST(FolderDialog, ZenityGetsTheTitleAndStartFolderAsArgumentsOfTheirOwn)
{
    using Args = std::vector<std::string>;
    EXPECT_EQ(zenity_folder_arguments({ "CLAP install folder", std::filesystem::path("/usr/lib/clap") }),
        (Args {
            "zenity", "--file-selection", "--directory", "--title=CLAP install folder", "--filename=/usr/lib/clap/" }));
    // No start folder: zenity chooses; text that looks like an option or a
    // shell word stays inside its own argument.
    EXPECT_EQ(zenity_folder_arguments({ "--help; rm -rf ~", std::nullopt }),
        (Args { "zenity", "--file-selection", "--directory", "--title=--help; rm -rf ~" }));
    EXPECT_EQ(zenity_folder_arguments({ "T", std::filesystem::path("/a b/-c/") }).back(), "--filename=/a b/-c/");
}

TEST(FolderDialog, PortalRequestIsNamedAfterTheCallerAndAsksForAFolder)
{
    auto r = portal_folder_request(
        { "VST3 install folder", std::filesystem::path("/home/ann/vst3") }, ":1.42", "halvex_0a1b");
    EXPECT_EQ(r.request_path, "/org/freedesktop/portal/desktop/request/1_42/halvex_0a1b");
    EXPECT_EQ(r.handle_token, "halvex_0a1b");
    EXPECT_EQ(r.title, "VST3 install folder");
    EXPECT_EQ(r.parent_window, "");
    EXPECT_TRUE(r.directory);
    EXPECT_EQ(r.current_folder, "/home/ann/vst3");

    auto no_start = portal_folder_request({ "CLAP install folder", std::nullopt }, ":1.7.3", "t");
    EXPECT_EQ(no_start.request_path, "/org/freedesktop/portal/desktop/request/1_7_3/t");
    EXPECT_EQ(no_start.current_folder, std::nullopt);
}

}  // namespace
}  // namespace halvex::platform
