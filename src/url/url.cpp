#include "url/url.hpp"

#include "base/utf.hpp"
#include "url/percent_encoding.hpp"

namespace halvex {

std::string Url::path_text() const
{
    if (has_opaque_path) return opaque_path;
    std::string out;
    for (const auto& segment : path) {
        out += '/';
        out += segment;
    }
    return out;
}

std::string Url::serialize(bool exclude_fragment) const
{
    std::string out = scheme + ":";
    if (host) {
        out += "//";
        if (has_credentials()) {
            out += username;
            if (!password.empty()) out += ":" + password;
            out += "@";
        }
        out += *host;
        if (port) out += ":" + std::to_string(*port);
    } else if (!has_opaque_path && path.size() > 1 && path[0].empty()) {
        // Scheme "a" with the path segments "" and "b" gives "a:/.//b"; the dot segment vanishes
        // when that is parsed again.
        out += "/.";  // keeps "//" at the start of the path from reading as a host
    }
    out += path_text();
    if (query) out += "?" + *query;
    if (!exclude_fragment && fragment) out += "#" + *fragment;
    return out;
}

std::vector<FormPair> form_urlencoded_parse(std::string_view input)
{
    std::vector<FormPair> pairs;
    std::size_t start = 0;
    // After the last sequence `start` is size + 1, which ends the loop. Empty pieces, as in
    // "a&&b", add no pair.
    while (start <= input.size()) {
        auto amp = input.find('&', start);
        if (amp == std::string_view::npos) amp = input.size();
        std::string_view sequence = input.substr(start, amp - start);
        start = amp + 1;
        if (sequence.empty()) continue;
        auto eq = sequence.find('=');
        std::string name(sequence.substr(0, eq));
        std::string value(eq == std::string_view::npos ? std::string_view {} : sequence.substr(eq + 1));
        // Plus signs are replaced before decoding, so that a "+" that comes from "%2B" stays a
        // plus.
        for (char& c : name)
            if (c == '+') c = ' ';
        for (char& c : value)
            if (c == '+') c = ' ';
        pairs.push_back(
            { utf8_lossy(url_detail::percent_decode(name)), utf8_lossy(url_detail::percent_decode(value)) });
    }
    return pairs;
}

std::string form_urlencoded_serialize(const std::vector<FormPair>& pairs)
{
    std::string out;
    for (const auto& pair : pairs) {
        // A written pair holds at least its "=", so the text is empty just before the first pair,
        // even when names are empty.
        if (!out.empty()) out += '&';
        out += url_detail::percent_encode(pair.name, url_detail::EncodeSet::FormUrlencoded, true);
        out += '=';
        out += url_detail::percent_encode(pair.value, url_detail::EncodeSet::FormUrlencoded, true);
    }
    return out;
}

}  // namespace halvex
