// The basic URL parser of the URL standard, without base URL and without
// state override: what parsing an absolute URL text needs.

#include "text/utf.hpp"
#include "url/host.hpp"
#include "url/percent_encoding.hpp"
#include "url/url.hpp"

namespace halvex {

using namespace url_detail;

namespace {

enum class State {
    SchemeStart,
    Scheme,
    SpecialAuthoritySlashes,
    SpecialAuthorityIgnoreSlashes,
    PathOrAuthority,
    Authority,
    Host,
    Port,
    File,
    FileSlash,
    FileHost,
    PathStart,
    Path,
    OpaquePath,
    Query,
    Fragment,
};

bool is_special_scheme(std::string_view s)
{
    return s == "http" || s == "https" || s == "ws" || s == "wss" || s == "ftp" || s == "file";
}

bool equals_lower(std::string_view s, std::string_view lower)
{
    if (s.size() != lower.size()) return false;
    for (std::size_t i = 0; i < s.size(); ++i)
        if (ascii_lower(s[i]) != lower[i]) return false;
    return true;
}

bool is_single_dot(std::string_view s)
{
    return s == "." || equals_lower(s, "%2e");
}

bool is_double_dot(std::string_view s)
{
    return s == ".." || equals_lower(s, ".%2e") || equals_lower(s, "%2e.") || equals_lower(s, "%2e%2e");
}

bool is_windows_drive_letter(std::string_view s, bool normalized_only = false)
{
    return s.size() == 2 && is_ascii_alpha(s[0]) && (s[1] == ':' || (!normalized_only && s[1] == '|'));
}

std::string prepare_input(std::string_view raw)
{
    std::string text = utf8_lossy(raw);
    std::size_t begin = 0, end = text.size();
    while (begin < end && static_cast<unsigned char>(text[begin]) <= 0x20)
        ++begin;
    while (end > begin && static_cast<unsigned char>(text[end - 1]) <= 0x20)
        --end;
    std::string out;
    out.reserve(end - begin);
    for (std::size_t i = begin; i < end; ++i)
        if (text[i] != '\t' && text[i] != '\n' && text[i] != '\r') out += text[i];
    return out;
}

void shorten_path(Url& url)
{
    if (url.scheme == "file" && url.path.size() == 1 && is_windows_drive_letter(url.path[0], true)) return;
    if (!url.path.empty()) url.path.pop_back();
}

}  // namespace

bool Url::is_special() const
{
    return is_special_scheme(scheme);
}

std::optional<std::uint16_t> default_port(std::string_view scheme)
{
    if (scheme == "http" || scheme == "ws") return 80;
    if (scheme == "https" || scheme == "wss") return 443;
    if (scheme == "ftp") return 21;
    return std::nullopt;
}

std::optional<Url> parse_url(std::string_view raw)
{
    const std::string input = prepare_input(raw);
    const std::size_t n = input.size();
    Url url;
    State state = State::SchemeStart;
    std::string buffer;
    bool at_sign_seen = false, inside_brackets = false, password_token_seen = false;

    // One step per position, and one more at the end of the input (c == -1).
    for (std::size_t p = 0;; ++p) {
        const int c = p < n ? static_cast<unsigned char>(input[p]) : -1;
        const bool special = url.is_special();
        auto remaining_starts_with = [&](char ch) { return p + 1 < n && input[p + 1] == ch; };
        switch (state) {
        case State::SchemeStart:
            if (c != -1 && is_ascii_alpha(static_cast<char>(c))) {
                buffer += ascii_lower(static_cast<char>(c));
                state = State::Scheme;
            } else {
                return std::nullopt;  // no scheme, and there is no base URL
            }
            break;
        case State::Scheme:
            if (c != -1
                && (is_ascii_alpha(static_cast<char>(c)) || is_ascii_digit(static_cast<char>(c)) || c == '+' || c == '-'
                    || c == '.')) {
                buffer += ascii_lower(static_cast<char>(c));
            } else if (c == ':') {
                url.scheme = std::move(buffer);
                buffer.clear();
                if (url.scheme == "file") {
                    state = State::File;
                } else if (url.is_special()) {
                    state = State::SpecialAuthoritySlashes;
                } else if (remaining_starts_with('/')) {
                    state = State::PathOrAuthority;
                    ++p;
                } else {
                    url.has_opaque_path = true;
                    state = State::OpaquePath;
                }
            } else {
                return std::nullopt;
            }
            break;
        case State::SpecialAuthoritySlashes:
            if (c == '/' && remaining_starts_with('/')) {
                ++p;
            } else {
                --p;
            }
            state = State::SpecialAuthorityIgnoreSlashes;
            break;
        case State::SpecialAuthorityIgnoreSlashes:
            if (c != '/' && c != '\\') {
                state = State::Authority;
                --p;
            }
            break;
        case State::PathOrAuthority:
            if (c == '/') {
                state = State::Authority;
            } else {
                state = State::Path;
                --p;
            }
            break;
        case State::Authority:
            if (c == '@') {
                if (at_sign_seen) buffer.insert(0, "%40");
                at_sign_seen = true;
                for (char b : buffer) {
                    if (b == ':' && !password_token_seen) {
                        password_token_seen = true;
                        continue;
                    }
                    append_encoded(password_token_seen ? url.password : url.username, static_cast<unsigned char>(b),
                        EncodeSet::Userinfo);
                }
                buffer.clear();
            } else if (c == -1 || c == '/' || c == '?' || c == '#' || (special && c == '\\')) {
                if (at_sign_seen && buffer.empty()) return std::nullopt;
                p -= buffer.size() + 1;
                buffer.clear();
                state = State::Host;
            } else {
                buffer += static_cast<char>(c);
            }
            break;
        case State::Host:
            if (c == ':' && !inside_brackets) {
                if (buffer.empty()) return std::nullopt;
                auto host = url_detail::parse_host(buffer, !special);
                if (!host) return std::nullopt;
                url.host = std::move(*host);
                buffer.clear();
                state = State::Port;
            } else if (c == -1 || c == '/' || c == '?' || c == '#' || (special && c == '\\')) {
                --p;
                if (special && buffer.empty()) return std::nullopt;
                auto host = url_detail::parse_host(buffer, !special);
                if (!host) return std::nullopt;
                url.host = std::move(*host);
                buffer.clear();
                state = State::PathStart;
            } else {
                if (c == '[') inside_brackets = true;
                if (c == ']') inside_brackets = false;
                buffer += static_cast<char>(c);
            }
            break;
        case State::Port:
            if (c != -1 && is_ascii_digit(static_cast<char>(c))) {
                buffer += static_cast<char>(c);
            } else if (c == -1 || c == '/' || c == '?' || c == '#' || (special && c == '\\')) {
                if (!buffer.empty()) {
                    std::uint32_t port = 0;
                    for (char d : buffer) {
                        port = port * 10 + (d - '0');
                        if (port > 65535) return std::nullopt;
                    }
                    auto dflt = default_port(url.scheme);
                    if (dflt && *dflt == port)
                        url.port.reset();
                    else
                        url.port = static_cast<std::uint16_t>(port);
                    buffer.clear();
                }
                state = State::PathStart;
                --p;
            } else {
                return std::nullopt;
            }
            break;
        case State::File:
            url.scheme = "file";
            url.host = "";
            if (c == '/' || c == '\\') {
                state = State::FileSlash;
            } else {
                state = State::Path;
                --p;
            }
            break;
        case State::FileSlash:
            if (c == '/' || c == '\\') {
                state = State::FileHost;
            } else {
                state = State::Path;
                --p;
            }
            break;
        case State::FileHost:
            if (c == -1 || c == '/' || c == '\\' || c == '?' || c == '#') {
                --p;
                if (is_windows_drive_letter(buffer)) {
                    // The drive letter stays in the buffer and becomes the
                    // first path segment.
                    state = State::Path;
                } else if (buffer.empty()) {
                    url.host = "";
                    state = State::PathStart;
                } else {
                    auto host = url_detail::parse_host(buffer, false);
                    if (!host) return std::nullopt;
                    if (*host == "localhost") host->clear();
                    url.host = std::move(*host);
                    buffer.clear();
                    state = State::PathStart;
                }
            } else {
                buffer += static_cast<char>(c);
            }
            break;
        case State::PathStart:
            if (special) {
                state = State::Path;
                if (c != '/' && c != '\\') --p;
            } else if (c == '?') {
                url.query = "";
                state = State::Query;
            } else if (c == '#') {
                url.fragment = "";
                state = State::Fragment;
            } else if (c != -1) {
                state = State::Path;
                if (c != '/') --p;
            }
            break;
        case State::Path:
            if (c == -1 || c == '/' || (special && c == '\\') || c == '?' || c == '#') {
                const bool slash = c == '/' || (special && c == '\\');
                if (is_double_dot(buffer)) {
                    shorten_path(url);
                    if (!slash) url.path.emplace_back();
                } else if (is_single_dot(buffer) && !slash) {
                    url.path.emplace_back();
                } else if (!is_single_dot(buffer)) {
                    if (url.scheme == "file" && url.path.empty() && is_windows_drive_letter(buffer)) buffer[1] = ':';
                    url.path.push_back(buffer);
                }
                buffer.clear();
                if (c == '?') {
                    url.query = "";
                    state = State::Query;
                } else if (c == '#') {
                    url.fragment = "";
                    state = State::Fragment;
                }
            } else {
                append_encoded(buffer, static_cast<unsigned char>(c), EncodeSet::Path);
            }
            break;
        case State::OpaquePath:
            if (c == '?') {
                url.query = "";
                state = State::Query;
            } else if (c == '#') {
                url.fragment = "";
                state = State::Fragment;
            } else if (c == ' ' && (remaining_starts_with('?') || remaining_starts_with('#'))) {
                // Kept encoded: a plain space there would be lost when the
                // serialised URL is read again.
                url.opaque_path += "%20";
            } else if (c != -1) {
                append_encoded(url.opaque_path, static_cast<unsigned char>(c), EncodeSet::C0Control);
            }
            break;
        case State::Query:
            if (c == '#' || c == -1) {
                *url.query += percent_encode(buffer, special ? EncodeSet::SpecialQuery : EncodeSet::Query);
                buffer.clear();
                if (c == '#') {
                    url.fragment = "";
                    state = State::Fragment;
                }
            } else {
                buffer += static_cast<char>(c);
            }
            break;
        case State::Fragment:
            if (c != -1) append_encoded(*url.fragment, static_cast<unsigned char>(c), EncodeSet::Fragment);
            break;
        }
        // Done once the end of the input was handled and not sent back.
        if (p == n) break;
    }
    return url;
}

}  // namespace halvex
