#include "platform/fs.hpp"
#include "platform/path_text.hpp"
#include "self_update/installer.hpp"
#include "support/child_process.hpp"
#include "support/env_override.hpp"
#include "support/platform_setup.hpp"
#include "support/temp_dir.hpp"

#include <chrono>
#include <gtest/gtest.h>

#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>
#endif
#include <regex>
#include <sstream>
#include <thread>

namespace halvex {
namespace {

// The order of the lines matters to the callers: the program's own path, its two arguments, the
// working folder, the mark and, where checked, the descriptors.
std::vector<std::string> record_lines(const std::filesystem::path& record)
{
    std::vector<std::string> lines;
    std::istringstream in(test::read_file(record));
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// The stand-in installer as the verified file, a staging folder whose name
// needs quoting on a command line, and the stand-in's controls.
class Installer : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(platform::create_directory(staging));
        env.set("HALVEX_STANDIN_RECORD", *platform::path_to_utf8(record));
        // The process id ties the mark to this run, so a value left in the environment by
        // something else cannot match.
        env.set("HALVEX_STANDIN_MARK", "mark-" + std::to_string(platform::process_id()));
        // A plain run has neither control set; tests that need an exit code or a delay set it
        // themselves before starting the installer.
        env.set("HALVEX_STANDIN_EXIT", std::nullopt);
        env.set("HALVEX_STANDIN_WAIT_FOR", std::nullopt);
    }

    std::vector<std::filesystem::path> copies() const
    {
        std::vector<std::filesystem::path> found;
        auto names = platform::list_directory(staging).value();
        // The listing gives bare names, so each is joined to the folder again. The prefix alone
        // decides, which also finds a copy with an unexpected ending.
        for (const auto& name : names)
            if (name.string().starts_with("halvex-manager-update-")) found.push_back(staging / name);
        return found;
    }

    // Must stay the first member: staging and record are built from it, and members are destroyed
    // in reverse order, so the folder goes last.
    test::TempDir dir;
    std::filesystem::path staging = dir / "staging folder";
    std::filesystem::path record = dir / "record.txt";
    std::filesystem::path verified = test::helper_program("installer_standin");
    test::EnvOverride env;
};

TEST_F(Installer, ExitCodeZeroIsSuccessAndTheCopyIsDeleted)
{
    auto result = run_manager_installer(verified, "halvex-manager-1.0.6-setup.exe", staging);
    ASSERT_TRUE(result) << result.error().message;
    EXPECT_TRUE(copies().empty());
    EXPECT_TRUE(test::present(verified));  // the verified file is never run or moved

    auto lines = record_lines(record);
    ASSERT_GE(lines.size(), 5u) << test::read_file(record);
    // The copy ran, from the staging folder, under the copy's name.
    auto self = platform::path_from_utf8(lines[0].substr(5));
    // The five characters cut off the first line are its label and the space; the rest is the path
    // of the running program.
    EXPECT_EQ(self.parent_path(), staging) << lines[0];
    EXPECT_TRUE(std::regex_match(self.filename().string(), std::regex("halvex-manager-update-[0-9]+\\.exe")))
        << lines[0];
    // The switches in order, each one argument despite the space in the path.
    EXPECT_EQ(lines[1], "arg /MANAGERUPDATE");
    EXPECT_EQ(lines[2], "arg /NORESTART");
    // Working folder and environment inherited.
    EXPECT_EQ(lines[3], "cwd " + *platform::path_to_utf8(std::filesystem::current_path()));
    EXPECT_EQ(lines[4], "mark mark-" + std::to_string(platform::process_id()));
}

TEST_F(Installer, AnyOtherExitCodeIsAFailureAndTheCopyIsDeleted)
{
    // The lowest and the highest failure code that fit into the one byte a POSIX exit status
    // keeps. Both give the same message.
    for (const char* code : { "1", "255" }) {
        SCOPED_TRACE(code);
        env.set("HALVEX_STANDIN_EXIT", code);
        auto result = run_manager_installer(verified, "halvex-manager-1.0.6-setup.exe", staging);
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error(), AppError::local(installer_failed_message));
        EXPECT_TRUE(copies().empty());
    }
}

TEST_F(Installer, StillOpenAfterTheWaitIsLeftToTheWaiterWhichDeletesTheCopyLater)
{
    auto go = dir / "go";
    env.set("HALVEX_STANDIN_WAIT_FOR", *platform::path_to_utf8(go));
    auto result = run_manager_installer(verified, "halvex-manager-1.0.6-setup.exe", staging,
        InstallerTiming { std::chrono::milliseconds(300), std::chrono::milliseconds(20) });
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), AppError::local(installer_still_open_message));
    ASSERT_EQ(copies().size(), 1u);  // still running from it

    test::write_file(go, "");  // the user closes the installer
    // The minute is a ceiling for slow machines, not a delay: the loop ends as soon as the copy is
    // gone. The check after it tells the two endings apart.
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!copies().empty() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_TRUE(copies().empty());
}

TEST_F(Installer, ANameThatIsNoInstallerRunsNothing)
{
    // The match is case-sensitive and covers the whole name, so a right beginning with something
    // after the suffix is refused too.
    for (const char* name : { "halvex-manager-1.0.6.zip", "halvex-manager-1.0.6-setup.EXE",
             "Halvex-Manager-1.0.6-setup.exe", "manager-1.0.6-setup.exe", "halvex-manager-1.0.6-setup.exe.zip", "" }) {
        SCOPED_TRACE(name);
        auto result = run_manager_installer(verified, name, staging);
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error(), AppError::local(installer_not_supported_message));
    }
    // An empty folder shows that the name is checked before the copy is made, and the absent
    // record that nothing was started.
    EXPECT_TRUE(platform::list_directory(staging).value().empty());
    EXPECT_FALSE(test::present(record));
}

// The message names the installer and what was being done; the system's
// own words and code stay under it.
TEST_F(Installer, AFileThatCannotStartIsReportedWithItsPathAndItsCopyStays)
{
    auto not_a_program = dir / "not-a-program";
    test::write_file(not_a_program, "plain text, no program\n");
    auto result = run_manager_installer(not_a_program, "halvex-manager-1.0.6-setup.exe", staging);
    ASSERT_FALSE(result);
    // Copying succeeds and only the start fails, so one copy is left. This has to hold before
    // copies()[0] is used for the expected text.
    ASSERT_EQ(copies().size(), 1u);
    const AppError& e = result.error();
    EXPECT_EQ(e.kind, ErrorKind::Local);
    EXPECT_EQ(e.code, "");
    const std::string context = "Could not start the installer " + platform::path_display(copies()[0]) + ": ";
    EXPECT_TRUE(e.message.starts_with(context)) << e.message;
    EXPECT_GT(e.message.size(), context.size()) << "the system's reason follows";
    EXPECT_NE(e.os_code(), 0) << e.message;
}

TEST_F(Installer, ACopyThatCannotBeMadeIsReportedWithItsPathAndNothingStarts)
{
    auto missing = dir / "missing";
    auto result = run_manager_installer(verified, "halvex-manager-1.0.6-setup.exe", missing);
    ASSERT_FALSE(result);
    const AppError& e = result.error();
    EXPECT_EQ(e.kind, ErrorKind::Local);
    EXPECT_EQ(e.code, "");
    // Ends at the prefix because the number in the copy's name is not known to the test.
    const std::string context
        = "Could not copy the installer to " + platform::path_display(missing / "halvex-manager-update-");
    EXPECT_TRUE(e.message.starts_with(context)) << e.message;
    EXPECT_EQ(e.io_kind(), IoErrorKind::NotFound) << e.message;
    // A missing staging folder is an error for the caller; it is not created on the way.
    EXPECT_FALSE(test::present(missing));
    EXPECT_FALSE(test::present(record));
}

TEST_F(Installer, TheInstallerWritesToTheManagersOwnStandardOutput)
{
    // A separate process plays the manager so that its standard output can be read from here. The
    // installer's line comes first because the result is printed after the installer has ended.
    test::ChildProcess manager(test::helper_program("self_update_child"),
        { "install", *platform::path_to_utf8(verified), *platform::path_to_utf8(staging) });
    ASSERT_TRUE(manager.started());
    EXPECT_EQ(manager.read_line(), "standin on stdout");
    EXPECT_EQ(manager.read_line(), "result ok");
    EXPECT_EQ(manager.wait(), 0);
}

#ifndef _WIN32
TEST_F(Installer, OnlyTheStandardStreamsAreInherited)
{
    // Without close-on-exec this descriptor would survive into the installer unless the start
    // closes it, which makes a leak visible in the record.
    int stray = ::open("/dev/null", O_RDONLY);  // inheritable: no close-on-exec
    ASSERT_GE(stray, 0);
    auto result = run_manager_installer(verified, "halvex-manager-1.0.6-setup.exe", staging);
    ::close(stray);
    ASSERT_TRUE(result) << result.error().message;
    auto lines = record_lines(record);
    // An exact count, unlike the first test, since the line about descriptors has to be there.
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[5], "fds 0");
}
#endif

TEST(InstallerNames, PatternAndCopyName)
{
    EXPECT_TRUE(is_manager_installer_name("halvex-manager-1.0.6-setup.exe"));
    // The part between prefix and suffix need not be a version number, but prefix or suffix alone
    // is not enough.
    EXPECT_TRUE(is_manager_installer_name("halvex-manager-x-setup.exe"));
    EXPECT_FALSE(is_manager_installer_name("halvex-manager-"));
    EXPECT_FALSE(is_manager_installer_name("-setup.exe"));
    EXPECT_EQ(installer_copy_name(1700000000123), "halvex-manager-update-1700000000123.exe");
    // A negative number is raised to 0, which keeps a minus sign out of the name and the
    // digits-only pattern intact.
    EXPECT_EQ(installer_copy_name(-5), "halvex-manager-update-0.exe");
}

}  // namespace
}  // namespace halvex
