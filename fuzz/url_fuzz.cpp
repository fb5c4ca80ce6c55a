// libFuzzer target: the URL parser. A URL it accepts serialises to printable
// ASCII, and that text parses back to the same URL and the same text.

#include "fuzz/properties.hpp"
#include "url/url.hpp"

#include <algorithm>

namespace {

using halvex::Url;
using halvex::fuzz::require;

bool same_url(const Url& a, const Url& b)
{
    return a.scheme == b.scheme && a.username == b.username && a.password == b.password && a.host == b.host
        && a.port == b.port && a.has_opaque_path == b.has_opaque_path && a.opaque_path == b.opaque_path
        && a.path == b.path && a.query == b.query && a.fragment == b.fragment;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    auto url = halvex::parse_url(halvex::fuzz::as_text(data, size));
    if (!url) return 0;
    std::string text = url->serialize();
    require(std::all_of(text.begin(), text.end(), [](char c) { return c >= 0x20 && c <= 0x7E; }),
        "a serialised URL is printable ASCII");
    auto again = halvex::parse_url(text);
    require(again.has_value(), "a serialised URL parses");
    require(same_url(*url, *again), "parse, serialise, parse gives the same URL");
    require(again->serialize() == text, "serialising is stable");
    std::string without_fragment = url->serialize(true);
    require(text.starts_with(without_fragment)
            && (url->fragment ? text == without_fragment + "#" + *url->fragment : text == without_fragment),
        "the fragment is the only part left out");
    return 0;
}
