// Our URL parser against the reference implementation of the URL standard
// (npm whatwg-url): the expected answers are made by tests/url/url_oracle.js
// from url_corpus.json at build time.

#include "support/platform_setup.hpp"
#include "support/temp_dir.hpp"
#include "url/url.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace halvex {
namespace {

// Parsed once, on first use, and shared by the tests as const. The file is looked up beside the
// executable, so the working directory does not matter. Malformed JSON throws and fails the test
// that asked first.
const nlohmann::json& oracle()
{
    static const nlohmann::json data
        = nlohmann::json::parse(test::read_file(test::executable_dir() / "url-expected.json"));
    return data;
}

// The WHATWG origin, as URL.origin shows it.
std::string whatwg_origin(const Url& url)
{
    // A blob URL takes the origin of the URL in its path if that is http or https. The recursion
    // goes one level deep, because the inner scheme can then no longer be blob.
    if (url.scheme == "blob") {
        auto inner = parse_url(url.path_text());
        if (inner && (inner->scheme == "http" || inner->scheme == "https")) return whatwg_origin(*inner);
        return "null";
    }
    // These have an opaque origin, which URL.origin shows as the text "null". The check also
    // guards the next line, which reads the host without testing it.
    if (!url.is_special() || url.scheme == "file") return "null";
    return url.scheme + "://" + *url.host + (url.port ? ":" + std::to_string(*url.port) : "");
}

// Builds the properties of a JavaScript URL object, where a missing part is an empty string. An
// empty query or fragment also reads as "", so only href tells a bare "?" from no query at all.
nlohmann::json fields(const Url& url)
{
    std::string port = url.port ? std::to_string(*url.port) : "";
    std::string hostname = url.host.value_or("");
    return {
        { "href", url.serialize() },
        { "origin", whatwg_origin(url) },
        { "protocol", url.scheme + ":" },
        { "username", url.username },
        { "password", url.password },
        { "host", hostname + (port.empty() ? "" : ":" + port) },
        { "hostname", hostname },
        { "port", port },
        { "pathname", url.path_text() },
        { "search", url.query && !url.query->empty() ? "?" + *url.query : "" },
        { "hash", url.fragment && !url.fragment->empty() ? "#" + *url.fragment : "" },
    };
}

TEST(UrlDifferential, AgreesWithTheReferenceOnTheCorpus)
{
    const auto& rows = oracle().at("urls");
    // A cut-off file would otherwise pass with few or no rows compared.
    ASSERT_GT(rows.size(), 300u);
    int compared = 0;
    for (const auto& row : rows) {
        const std::string input = row.at("input");
        auto url = parse_url(input);
        SCOPED_TRACE("input: " + nlohmann::json(input).dump());
        if (row.contains("refused")) {
            // Non-ASCII and punycode domains: refused on purpose.
            EXPECT_FALSE(url) << url->serialize();
            continue;
        }
        if (row.contains("failure")) {
            // The message is built only when the check fails, which is when url holds a value, so
            // the dereference does not meet an empty one.
            EXPECT_FALSE(url) << url->serialize();
            continue;
        }
        ASSERT_TRUE(url);
        // A copy, because the oracle is shared and const. Without "input" the row holds just the
        // expected fields. The JSON library sorts object keys, so the two dumps can be compared as
        // text.
        nlohmann::json expected = row;
        expected.erase("input");
        EXPECT_EQ(fields(*url).dump(1), expected.dump(1));
        ++compared;
    }
    // Rows that are refused or fail do not count, so a corpus made mostly of those cannot pass.
    EXPECT_GT(compared, 250);
}

TEST(UrlDifferential, FormUrlencodedAgreesWithUrlSearchParams)
{
    for (const auto& row : oracle().at("forms")) {
        const std::string input = row.at("input");
        SCOPED_TRACE("input: " + input);
        std::vector<FormPair> expected;
        for (const auto& pair : row.at("pairs"))
            expected.push_back({ pair.at(0), pair.at(1) });
        auto pairs = form_urlencoded_parse(input);
        EXPECT_EQ(pairs, expected);
        // Serialises the parsed pairs, not the input, so the text may rightly differ from what
        // came in.
        EXPECT_EQ(form_urlencoded_serialize(pairs), row.at("serialized").get<std::string>());
    }
}

TEST(Url, InvalidUtf8InTheInputReadsAsReplacementCharacters)
{
    // Three kinds of bad byte, one for each part: one that is never valid, a lead byte with
    // nothing after it, and a stray continuation byte. Each becomes one U+FFFD, written %EF%BF%BD.
    auto url = parse_url("http://a/\xff?\xc3#\x80");
    ASSERT_TRUE(url);
    EXPECT_EQ(url->serialize(), "http://a/%EF%BF%BD?%EF%BF%BD#%EF%BF%BD");
}

TEST(Url, CaretInPathsAndSpacesBeforeQueryInOpaquePaths)
{
    struct Case {
        const char* input;
        const char* href;
    };
    const Case cases[] = {
        { "http://a/x^y", "http://a/x%5Ey" }, { "sc:/a/^b", "sc:/a/%5Eb" },
        { "http://a/p?^#^", "http://a/p?^#^" },  // query and fragment keep it
        { "sc:^a", "sc:^a" },  // an opaque path too
        { "data:space ?query", "data:space%20?query" }, { "sc:a  #f", "sc:a %20#f" },  // only the space right before
        { "sc:a b?q", "sc:a b?q" }, { "sc:a ", "sc:a" },  // the input's own trailing space is trimmed
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        auto url = parse_url(c.input);
        ASSERT_TRUE(url);
        EXPECT_EQ(url->serialize(), c.href);
        // Parsing the result again must change nothing: a "%5E" stays as it is and does not become
        // "%255E".
        auto again = parse_url(url->serialize());
        ASSERT_TRUE(again);
        EXPECT_EQ(again->serialize(), c.href);
    }
}

TEST(Url, QueryPairsSetOnAUrlSerialise)
{
    auto url = parse_url("https://www.halvex.example/api/auth/updater/authorize");
    ASSERT_TRUE(url);
    // The query is stored without its "?" and already encoded. serialize() adds the "?" and must
    // leave the escapes alone, or "%3A" would turn into "%253A".
    url->query = form_urlencoded_serialize(
        { { "scope", "updater:read" }, { "redirect_uri", "http://127.0.0.1:5/callback" }, { "x", "a b&c=d" } });
    EXPECT_EQ(url->serialize(),
        "https://www.halvex.example/api/auth/updater/authorize"
        "?scope=updater%3Aread&redirect_uri=http%3A%2F%2F127.0.0.1%3A5%2Fcallback&x=a+b%26c%3Dd");
}

}  // namespace
}  // namespace halvex
