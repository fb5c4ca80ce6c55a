// The argument lists of the Linux folder dialogs, as plain values: no test
// opens a real dialog.

#include "platform/folder_dialog.hpp"
#include "platform/system.hpp"
#include "support/temp_dir.hpp"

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

#ifndef _WIN32
TEST(FolderDialog, WithNeitherPortalNorZenityItSaysWhatWasTried)
{
    // No session bus and a PATH without zenity: nothing can be shown, and
    // that is an error, not a cancel.
    test::TempDir empty;
    std::string old_path = get_env("PATH").value_or("");
    std::optional<std::string> old_bus = get_env("DBUS_SESSION_BUS_ADDRESS");
    set_env("PATH", empty.path().string());
    set_env("DBUS_SESSION_BUS_ADDRESS", "disabled:");
    auto shown = show_folder_dialog({ "CLAP install folder", std::nullopt });
    set_env("PATH", old_path);
    if (old_bus)
        set_env("DBUS_SESSION_BUS_ADDRESS", *old_bus);
    else
        unset_env("DBUS_SESSION_BUS_ADDRESS");
    ASSERT_FALSE(shown);
    const std::string& why = shown.error().message;
    EXPECT_TRUE(why.starts_with("No folder chooser could be shown: tried the desktop portal")) << why;
    EXPECT_NE(why.find("zenity could not be started"), std::string::npos) << why;
}
#endif

}  // namespace
}  // namespace halvex::platform
