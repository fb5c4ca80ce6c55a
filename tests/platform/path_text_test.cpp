/*
 * Checks the conversion between paths and UTF-8 text, including a POSIX file name that has no
 * exact UTF-8 form.
 */
#include "platform/path_text.hpp"

#include <gtest/gtest.h>

namespace halvex::platform {
namespace {

TEST(PathText, PathsRoundTripThroughUtf8)
{
    std::string name = "Plug-\xC3\xA9 \xF0\x9F\x8E\xB9.clap";
    auto p = path_from_utf8(name);
    EXPECT_EQ(path_to_utf8(p), name);
    EXPECT_EQ(path_display(p), name);
}

#ifndef _WIN32
TEST(PathText, PosixPathBytesThatAreNotUtf8HaveNoTextForm)
{
    std::filesystem::path p(std::string("bad-\xFF.clap"));
    EXPECT_FALSE(path_to_utf8(p));
    // The lone FF byte is shown as U+FFFD, which is EF BF BD in UTF-8.
    EXPECT_EQ(path_display(p), "bad-\xEF\xBF\xBD.clap");
}
#endif

}  // namespace
}  // namespace halvex::platform
