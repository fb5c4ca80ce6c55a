#pragma once
// URLs by the WHATWG URL standard: absolute parsing (no base URL) and
// serialisation. Non-ASCII domains (and "xn--" labels) are refused rather than
// mapped through IDNA: the program talks to one configured website.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace halvex {

struct Url {
    std::string scheme;  // lower case, without ":"
    std::string username;  // percent-encoded
    std::string password;  // percent-encoded
    // The serialised host: a lower-cased domain, dotted IPv4, "[v6]", an
    // opaque host, or "" (the empty host of file: URLs). None without host.
    std::optional<std::string> host;
    // The explicit port; none when absent or equal to the scheme's default.
    std::optional<std::uint16_t> port;
    // Either an opaque path (mailto:x, data:...) or a list of segments.
    bool has_opaque_path = false;
    std::string opaque_path;
    std::vector<std::string> path;
    std::optional<std::string> query;  // without "?", percent-encoded
    std::optional<std::string> fragment;  // without "#", percent-encoded

    bool is_special() const;
    bool has_credentials() const { return !username.empty() || !password.empty(); }
    // The path as serialised: the opaque path or "/seg/seg".
    std::string path_text() const;
    // The whole URL (href).
    std::string serialize(bool exclude_fragment = false) const;
};

// Parses an absolute URL; none when the standard's parser fails.
std::optional<Url> parse_url(std::string_view input);

// The default port of a special scheme ("http" 80, "https" 443, "ws" 80,
// "wss" 443, "ftp" 21); none for every other scheme.
std::optional<std::uint16_t> default_port(std::string_view scheme);

// application/x-www-form-urlencoded.
struct FormPair {
    std::string name;
    std::string value;
    bool operator==(const FormPair&) const = default;
};
std::vector<FormPair> form_urlencoded_parse(std::string_view input);
std::string form_urlencoded_serialize(const std::vector<FormPair>& pairs);

}  // namespace halvex
