// The basic URL parser of the URL standard, without base URL and without
// state override: what parsing an absolute URL text needs.

#include "base/utf.hpp"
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

// The comparison is exact, so the scheme must be lower case already; the scheme states fold it
// while reading.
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

// An encoded dot counts as a dot, so "%2E." climbs a level just like "..".
bool is_double_dot(std::string_view s)
{
    return s == ".." || equals_lower(s, ".%2e") || equals_lower(s, "%2e.") || equals_lower(s, "%2e%2e");
}

bool is_windows_drive_letter(std::string_view s, bool normalized_only = false)
{
    return s.size() == 2 && is_ascii_alpha(s[0]) && (s[1] == ':' || (!normalized_only && s[1] == '|'));
}

// The parser moves its position by byte counts, so the text is cleaned before it starts. Bytes up
// to 0x20 go at both ends, but inside the text just tab, LF and CR are dropped.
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

// One step per position of the input, and one more at its end (c == -1). A
// step may move the position back so that the next state sees a character
// again; a step that returns false ends the parse with a failure.
class Parser {
public:
    explicit Parser(std::string input)
        : input_(std::move(input))
    {
    }

    std::optional<Url> run()
    {
        const std::size_t n = input_.size();
        for (p_ = 0;; ++p_) {
            // The cast to unsigned char keeps bytes from 0x80 up positive; as a signed char, 0xFF
            // would look like the end of the input.
            const int c = p_ < n ? static_cast<unsigned char>(input_[p_]) : -1;
            if (!step(c)) return std::nullopt;
            // Done once the end of the input was handled and not sent back.
            if (p_ == n) break;
        }
        return std::move(url_);
    }

private:
    bool step(int c)
    {
        switch (state_) {
        case State::SchemeStart:
            return scheme_start(c);
        case State::Scheme:
            return scheme(c);
        case State::SpecialAuthoritySlashes:
            return special_authority_slashes(c);
        case State::SpecialAuthorityIgnoreSlashes:
            return special_authority_ignore_slashes(c);
        case State::PathOrAuthority:
            return path_or_authority(c);
        case State::Authority:
            return authority(c);
        case State::Host:
            return host(c);
        case State::Port:
            return port(c);
        case State::File:
            return file(c);
        case State::FileSlash:
            return file_slash(c);
        case State::FileHost:
            return file_host(c);
        case State::PathStart:
            return path_start(c);
        case State::Path:
            return path(c);
        case State::OpaquePath:
            return opaque_path(c);
        case State::Query:
            return query(c);
        case State::Fragment:
            return fragment(c);
        }
        return false;
    }

    bool special() const { return url_.is_special(); }
    // False at the last character, so a step that skips ahead after this check still leaves the
    // end of the input for the loop to handle.
    bool next_is(char ch) const { return p_ + 1 < input_.size() && input_[p_ + 1] == ch; }
    // Ends the authority, the host and the port.
    bool ends_authority(int c) const { return c == -1 || c == '/' || c == '?' || c == '#' || (special() && c == '\\'); }
    void start_query()
    {
        // An empty query differs from none: "a:b?" keeps its "?" when serialised.
        url_.query = "";
        state_ = State::Query;
    }
    void start_fragment()
    {
        url_.fragment = "";
        state_ = State::Fragment;
    }
    // Parses the buffer as the host and empties it.
    bool take_host()
    {
        auto host = url_detail::parse_host(buffer_, !special());
        if (!host) return false;
        url_.host = std::move(*host);
        buffer_.clear();
        return true;
    }

    bool scheme_start(int c)
    {
        // Without a scheme there is nothing to go on: there is no base URL.
        if (c == -1 || !is_ascii_alpha(static_cast<char>(c))) return false;
        buffer_ += ascii_lower(static_cast<char>(c));
        state_ = State::Scheme;
        return true;
    }

    bool scheme(int c)
    {
        if (c != -1
            && (is_ascii_alpha(static_cast<char>(c)) || is_ascii_digit(static_cast<char>(c)) || c == '+' || c == '-'
                || c == '.')) {
            buffer_ += ascii_lower(static_cast<char>(c));
            return true;
        }
        // An end of input before the ":" fails here too, so both "abc" and "a_b:" are refused.
        if (c != ':') return false;
        url_.scheme = std::move(buffer_);
        // A moved-from string has an unspecified value, and the next states expect an empty
        // buffer.
        buffer_.clear();
        if (url_.scheme == "file") {
            state_ = State::File;
        } else if (special()) {
            state_ = State::SpecialAuthoritySlashes;
        } else if (next_is('/')) {
            state_ = State::PathOrAuthority;
            ++p_;
        } else {
            url_.has_opaque_path = true;
            state_ = State::OpaquePath;
        }
        return true;
    }

    bool special_authority_slashes(int c)
    {
        if (c == '/' && next_is('/'))
            ++p_;
        else
            --p_;
        state_ = State::SpecialAuthorityIgnoreSlashes;
        return true;
    }

    bool special_authority_ignore_slashes(int c)
    {
        if (c != '/' && c != '\\') {
            state_ = State::Authority;
            --p_;
        }
        return true;
    }

    bool path_or_authority(int c)
    {
        if (c == '/') {
            state_ = State::Authority;
        } else {
            state_ = State::Path;
            --p_;
        }
        return true;
    }

    // Reads on without knowing yet whether the text is userinfo or the host. An "@" settles that
    // the buffer was userinfo; the end of the authority means that what followed the last "@" was
    // host and port, which are then read again.
    bool authority(int c)
    {
        if (c == '@') {
            // The earlier "@" turned out to belong to the userinfo, so it is put back encoded:
            // "a@b@h" gives the username "a%40b". The "%" is outside the userinfo set and is not
            // encoded twice.
            if (at_sign_seen_) buffer_.insert(0, "%40");
            at_sign_seen_ = true;
            for (char b : buffer_) {
                // The first ":" parts username from password and is dropped; later ones enter the
                // password as "%3A".
                if (b == ':' && !password_token_seen_) {
                    password_token_seen_ = true;
                    continue;
                }
                append_encoded(password_token_seen_ ? url_.password : url_.username, static_cast<unsigned char>(b),
                    EncodeSet::Userinfo);
            }
            buffer_.clear();
        } else if (ends_authority(c)) {
            if (at_sign_seen_ && buffer_.empty()) return false;
            // Back to the start of the host, which the host state reads again.
            p_ -= buffer_.size() + 1;
            buffer_.clear();
            state_ = State::Host;
        } else {
            buffer_ += static_cast<char>(c);
        }
        return true;
    }

    bool host(int c)
    {
        // Inside brackets a colon belongs to an IPv6 address, as in "[::1]:80", and does not start
        // the port.
        if (c == ':' && !inside_brackets_) {
            if (buffer_.empty() || !take_host()) return false;
            state_ = State::Port;
        } else if (ends_authority(c)) {
            --p_;
            if (special() && buffer_.empty()) return false;
            if (!take_host()) return false;
            state_ = State::PathStart;
        } else {
            if (c == '[') inside_brackets_ = true;
            if (c == ']') inside_brackets_ = false;
            buffer_ += static_cast<char>(c);
        }
        return true;
    }

    bool port(int c)
    {
        if (c != -1 && is_ascii_digit(static_cast<char>(c))) {
            buffer_ += static_cast<char>(c);
            return true;
        }
        if (!ends_authority(c)) return false;
        if (!buffer_.empty()) {
            std::uint32_t value = 0;
            for (char d : buffer_) {
                value = value * 10 + (d - '0');
                // Checked after each digit, so the value cannot pass 655359 and the 32 bits never
                // overflow, however long the number is.
                if (value > 65535) return false;
            }
            auto dflt = default_port(url_.scheme);
            if (dflt && *dflt == value)
                url_.port.reset();
            else
                url_.port = static_cast<std::uint16_t>(value);
            buffer_.clear();
        }
        state_ = State::PathStart;
        --p_;
        return true;
    }

    bool file(int c)
    {
        url_.scheme = "file";
        url_.host = "";
        if (c == '/' || c == '\\') {
            state_ = State::FileSlash;
        } else {
            state_ = State::Path;
            --p_;
        }
        return true;
    }

    bool file_slash(int c)
    {
        if (c == '/' || c == '\\') {
            state_ = State::FileHost;
        } else {
            state_ = State::Path;
            --p_;
        }
        return true;
    }

    bool file_host(int c)
    {
        if (c != -1 && c != '/' && c != '\\' && c != '?' && c != '#') {
            buffer_ += static_cast<char>(c);
            return true;
        }
        // Sent back before the cases split, since Path and PathStart both need to see the ending
        // character.
        --p_;
        if (is_windows_drive_letter(buffer_)) {
            // The drive letter stays in the buffer and becomes the first
            // path segment.
            state_ = State::Path;
            return true;
        }
        if (buffer_.empty()) {
            url_.host = "";
        } else {
            if (!take_host()) return false;
            if (*url_.host == "localhost") url_.host->clear();
        }
        state_ = State::PathStart;
        return true;
    }

    bool path_start(int c)
    {
        if (special()) {
            state_ = State::Path;
            if (c != '/' && c != '\\') --p_;
        } else if (c == '?') {
            start_query();
        } else if (c == '#') {
            start_fragment();
        } else if (c != -1) {
            state_ = State::Path;
            if (c != '/') --p_;
        }
        return true;
    }

    bool path(int c)
    {
        const bool slash = c == '/' || (special() && c == '\\');
        if (!slash && c != -1 && c != '?' && c != '#') {
            // "%" is outside the path set, so escapes already in the text stay as they are and the
            // dot checks below can match "%2e".
            append_encoded(buffer_, static_cast<unsigned char>(c), EncodeSet::Path);
            return true;
        }
        // A dot segment that ends the path leaves an empty last segment, which keeps the trailing
        // slash: "/a/b/.." and "/a/." both become "/a/". A "." before another slash adds nothing.
        if (is_double_dot(buffer_)) {
            shorten_path(url_);
            if (!slash) url_.path.emplace_back();
        } else if (is_single_dot(buffer_) && !slash) {
            url_.path.emplace_back();
        } else if (!is_single_dot(buffer_)) {
            // Rewrites a leading "C|" to "C:", the form that shorten_path() looks for.
            if (url_.scheme == "file" && url_.path.empty() && is_windows_drive_letter(buffer_)) buffer_[1] = ':';
            url_.path.push_back(buffer_);
        }
        buffer_.clear();
        if (c == '?') start_query();
        if (c == '#') start_fragment();
        return true;
    }

    bool opaque_path(int c)
    {
        if (c == '?') {
            start_query();
        } else if (c == '#') {
            start_fragment();
        } else if (c == ' ' && (next_is('?') || next_is('#'))) {
            // Kept encoded: a plain space there would be lost when the
            // serialised URL is read again.
            url_.opaque_path += "%20";
        } else if (c != -1) {
            append_encoded(url_.opaque_path, static_cast<unsigned char>(c), EncodeSet::C0Control);
        }
        return true;
    }

    bool query(int c)
    {
        // Collected raw and encoded in one go at the end of the query; special schemes use the set
        // that also covers the single quote.
        if (c != '#' && c != -1) {
            buffer_ += static_cast<char>(c);
            return true;
        }
        *url_.query += percent_encode(buffer_, special() ? EncodeSet::SpecialQuery : EncodeSet::Query);
        buffer_.clear();
        if (c == '#') start_fragment();
        return true;
    }

    bool fragment(int c)
    {
        if (c != -1) append_encoded(*url_.fragment, static_cast<unsigned char>(c), EncodeSet::Fragment);
        return true;
    }

    const std::string input_;
    // Index of the byte the current step sees. To have a character read next, a step sets this to
    // one less than its index, as run() adds one afterwards.
    std::size_t p_ = 0;
    Url url_;
    State state_ = State::SchemeStart;
    // Text of the component being read. States hand it on empty, except for the scheme's first
    // letter and a drive letter passed from FileHost to Path.
    std::string buffer_;
    bool at_sign_seen_ = false;
    bool inside_brackets_ = false;
    // Kept across several "@", so that "u:p@q@h" gives the password "p%40q".
    bool password_token_seen_ = false;
};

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

// Takes a new Parser for each call, since run() moves the result out and does not reset the flags.
std::optional<Url> parse_url(std::string_view raw)
{
    return Parser(prepare_input(raw)).run();
}

}  // namespace halvex
