#include "text/json.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace halvex {
namespace {

TEST(ParseJson, ReadsOneDocumentWithWhitespaceAround)
{
    auto value = parse_json(" \r\n\t{\"a\": [1, -2, 3.5, \"\xc3\xa9\", null, true]}\n");
    ASSERT_TRUE(value) << value.error().message;
    EXPECT_EQ(value->dump(), "{\"a\":[1,-2,3.5,\"\xc3\xa9\",null,true]}");
    EXPECT_EQ(parse_json("\"\""), nlohmann::json(""));
    EXPECT_EQ(parse_json("0"), nlohmann::json(0));
}

// The description is the reader's own, as its throwing form would have said
// it, without the tag in brackets; and nothing is thrown.
TEST(ParseJson, FailsWithTheReadersDescription)
{
    const std::string_view bad[] = {
        "",
        "   ",
        "[1, 2",
        "{\"a\": 1} x",  // trailing text
        "{\"a\": 1}{}",  // a second document
        "{'a': 1}",
        "[1,]",
        "\"\xff\"",  // not UTF-8
        "\"a\x01\"",  // control character in a string
        "[1e99999]",  // out of range
        "// note\n{}",  // comments are not JSON
        std::string_view("[\0]", 3),
    };
    for (std::string_view text : bad) {
        auto value = parse_json(text);
        ASSERT_FALSE(value) << text;
        std::string thrown;
        try {
            auto thrown_value = nlohmann::json::parse(text);
        } catch (const nlohmann::json::exception& e) {
            thrown = e.what();
        }
        ASSERT_TRUE(thrown.starts_with("[json.exception.")) << thrown;
        EXPECT_EQ(thrown.substr(thrown.find("] ") + 2), value.error().message);
    }
    EXPECT_EQ(parse_json("[1, 2").error().kind, IoErrorKind::InvalidData);
    EXPECT_EQ(parse_json("[1, 2").error().message,
        "parse error at line 1, column 6: syntax error while parsing array - unexpected end of input; expected ']'");
}

// Objects of plain strings (a signed envelope) are read on a shorter road;
// near them, and on it, the result is the general reader's, value or fault.
TEST(ParseJson, ObjectsOfPlainStringsReadAsTheGeneralReaderReadsThem)
{
    const std::string_view texts[] = {
        "{}",
        " {\"b\": \"2\", \"a\":\"1\"}\r\n",
        "{\"a\":\"1\",\"a\":\"2\"}",  // the later duplicate wins
        "{\"k\":\"\x7f ~!\"}",
        "{\"\":\"\"}",
        "{\"a\":\"\\u0041\"}",  // an escape
        "{\"a\":\"\xc3\xa9\"}",  // not ASCII
        "{\"a\":\"\xff\"}",  // not UTF-8
        "{\"a\":\"x\ty\"}",  // a control character
        "{\"a\":1}",
        "{\"a\":\"1\",}",
        "{\"a\":\"1\" \"b\":\"2\"}",
        "{\"a\" \"1\"}",
        "{\"a\":\"1\"}}",
        "{\"a\":\"1\"",
        "{\"a\":\"1",
        "{,}",
        "{\"a\":\"1\"} x",
        "\v{}",
    };
    for (std::string_view text : texts) {
        auto ours = parse_json(text);
        nlohmann::json general = nlohmann::json::parse(text, nullptr, false);
        ASSERT_EQ(bool(ours), !general.is_discarded()) << text;
        if (ours) {
            EXPECT_EQ(*ours, general) << text;
        }
    }
}

}  // namespace
}  // namespace halvex
