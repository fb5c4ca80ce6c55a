/*
 * Starts a child with the ready variable set, unset or malformed and compares everything it
 * prints, since both the announcement and the removal of the variable happen inside that process.
 */
#include "self_update/update_ready.hpp"
#include "support/child_process.hpp"
#include "support/env_override.hpp"
#include "support/platform_setup.hpp"

#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

namespace halvex {
namespace {

// The lines a Manager-like child writes when started with the variable so.
std::vector<std::string> child_lines(std::optional<std::string> value)
{
    // Must be set before the child is constructed, because a process receives its environment at
    // start.
    test::EnvOverride env;
    env.set(std::string(update_ready_variable).c_str(), std::move(value));
    test::ChildProcess child(test::helper_program("self_update_child"), { "announce" });
    std::vector<std::string> lines;
    // An empty list matches no expectation, as each of them ends with "end", so a failed start
    // still fails the test.
    if (!child.started()) return lines;
    while (auto line = child.read_line())
        lines.push_back(*line);
    EXPECT_EQ(child.wait(), 0);
    return lines;
}

using Lines = std::vector<std::string>;

TEST(UpdateReady, TheLineIsWrittenOnceAndTheVariableRemovedAtCapture)
{
    EXPECT_EQ(child_lines("abc"), (Lines { "env unset", "HALVEX_MANAGER_READY:abc", "end" }));
    EXPECT_EQ(child_lines("caf\xc3\xa9 \xe2\x9c\x93"),
        (Lines { "env unset", "HALVEX_MANAGER_READY:caf\xc3\xa9 \xe2\x9c\x93", "end" }));
}

TEST(UpdateReady, WithoutTheVariableNothingIsWritten)
{
    EXPECT_EQ(child_lines(std::nullopt), (Lines { "env unset", "end" }));
}

#ifndef _WIN32
TEST(UpdateReady, AValueThatIsNotUnicodeIsIgnoredAndStays)
{
    // The byte 0xFF never occurs in UTF-8.
    EXPECT_EQ(child_lines("ab\xff"), (Lines { "env set", "end" }));
}
#endif

}  // namespace
}  // namespace halvex
