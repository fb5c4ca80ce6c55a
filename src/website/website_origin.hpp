#pragma once
// The origin rule every website request passes, and URL origins.

#include "base/error.hpp"
#include "url/url.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace halvex {

// https to any host; plain http only to a loopback test server.
Result<Url> check_website_origin(std::string_view url);

struct UrlOrigin {
    std::string scheme;
    std::string host;  // as the parser serialises it; IPv6 in brackets
    std::uint16_t port = 0;  // explicit, else the scheme's default
    bool operator==(const UrlOrigin&) const = default;
};

// None for an unparseable URL, one without host, or one whose scheme has no
// default port and that names none.
std::optional<UrlOrigin> url_origin(std::string_view url);
bool same_origin(std::string_view a, std::string_view b);

// One URL's origin, parsed once, for testing many URLs against it.
class OriginMatcher {
public:
    explicit OriginMatcher(std::string_view url);
    // same_origin(url, the URL given), that one not parsed again.
    bool matches(std::string_view url) const;

private:
    std::optional<UrlOrigin> origin_;
    // "scheme://host[:port]/" as the parser writes it, for a special scheme:
    // a URL that begins with it has this origin whatever follows, since the
    // path, query and fragment that follow never fail a parse.
    std::string prefix_;
};

// The URL text with any user name and password cut out, for messages.
std::string text_without_credentials(std::string_view url);

}  // namespace halvex
