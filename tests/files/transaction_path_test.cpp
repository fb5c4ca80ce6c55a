#include "files/transaction_path.hpp"
#include "platform/path_text.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace halvex {
namespace {

using nlohmann::json;

void expect_refused(const json& value)
{
    auto p = checked_transaction_path(value);
    // A fatal failure leaves just this helper, so error() is not read on a success and the
    // caller's loop goes on.
    ASSERT_FALSE(p) << value.dump();
    EXPECT_EQ(p.error().message, "Invalid transaction path; recovery needs attention.");
    EXPECT_EQ(p.error().code, "");
    EXPECT_EQ(p.error().kind, ErrorKind::Local);
}

TEST(TransactionPath, AcceptsAbsolutePathsOfThisPlatform)
{
#ifdef _WIN32
    const char* accepted[] = { "C:\\Program Files\\Common Files\\CLAP\\Foo.clap",
        "\\\\?\\C:\\Program Files\\Common Files\\VST3\\Foo.vst3", "\\\\server\\share\\CLAP\\Foo.clap" };
#else
    const char* accepted[] = { "/usr/lib/clap/Foo.clap", "/home/u/.vst3/Foo \xC3\xA9.vst3" };
#endif
    for (const char* text : accepted) {
        auto p = checked_transaction_path(json(text));
        ASSERT_TRUE(p) << text;
        EXPECT_EQ(platform::path_to_utf8(*p), text);
    }
}

TEST(TransactionPath, RefusesEverythingElse)
{
    // The explicit lengths 6 and 9 keep the embedded NUL and what follows it; without them the
    // second string would end as the plain absolute path "/tmp/a".
    const json refused[] = {
        json("Foo.clap"),
        json("CLAP\\Foo.clap"),
        json("C:Foo.clap"),
        json("\\CLAP\\Foo.clap"),
        json(""),
        json(7),
        json(nullptr),
        json::array({ "C:\\x" }),
#ifdef _WIN32
        json("/usr/lib/clap/Foo.clap"),
        json(std::string("C:\\a\0b", 6)),
#else
        json("C:\\Program Files\\Foo.clap"),
        json(std::string("/tmp/a\0/b", 9)),
#endif
    };
    for (const auto& value : refused)
        expect_refused(value);
}

}  // namespace
}  // namespace halvex
