/*
 * Holds the text rules that the detection code shares, working on strings alone without touching
 * files. host_match_key folds names for comparison with the host table, and version_from_text
 * picks the first plausible version out of free text such as names, paths and version fields. The
 * remaining functions cut single values out of property lists and desktop entries. A result that
 * is absent means nothing usable was found; callers then try another source or go on without a
 * version.
 */
#include "daw/parse.hpp"

#include "platform/path_text.hpp"
#include "platform/text.hpp"
#include "text/lower_case.hpp"

#include <array>

namespace halvex {
namespace {

bool is_digit(char c)
{
    return c >= '0' && c <= '9';
}
// Setting bit 32 folds ASCII capitals onto small letters. Bytes of multi-byte UTF-8 characters do
// not count as alphanumeric, so they act as word boundaries.
bool is_alnum(char c)
{
    return is_digit(c) || ((c | 32) >= 'a' && (c | 32) <= 'z');
}
bool is_white(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

bool equal_ignoring_ascii_case(std::string_view a, std::string_view b)
{
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x += 32;
        if (y >= 'A' && y <= 'Z') y += 32;
        if (x != y) return false;
    }
    return true;
}

// Longer words must stand before their beginnings: if "x86" were tried first on "x86_64", it would
// match up to the underscore and leave 64 to be read as a version.
constexpr std::array<std::string_view, 18> architecture_words = {
    "x86_64",
    "x86-64",
    "aarch64",
    "arm64ec",
    "arm64",
    "amd64",
    "64-bit",
    "32-bit",
    "64bit",
    "32bit",
    "win64",
    "win32",
    "x64",
    "x86",
    "i386",
    "i686",
    "armv7",
    "armv8",
};

// A run of digits from `at` as a 32-bit number; nullopt when it does not fit.
std::optional<std::uint32_t> digit_run(std::string_view text, std::size_t& at)
{
    std::uint64_t value = 0;
    bool fits = true;
    while (at < text.size() && is_digit(text[at])) {
        value = value * 10 + static_cast<std::uint64_t>(text[at] - '0');
        // Once too large, the value is pinned just above the 32-bit range, so further digits
        // cannot overflow 64 bits while the rest of the run is consumed.
        if (value > 0xFFFFFFFFu) fits = false, value = 0xFFFFFFFFu + 1ull;
        ++at;
    }
    if (!fits) return std::nullopt;
    return static_cast<std::uint32_t>(value);
}

// Requires a digit after the dot, so "7.exe" reads as version 7 with no minor number.
bool dot_then_digit(std::string_view text, std::size_t at)
{
    return at + 1 < text.size() && text[at] == '.' && is_digit(text[at + 1]);
}

}  // namespace

std::string_view trim_white(std::string_view text)
{
    while (!text.empty() && is_white(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && is_white(text.back()))
        text.remove_suffix(1);
    return text;
}

// Digits stay in the key, "Studio-One 6" becoming "studioone6", which is why keys are searched for
// within it rather than compared whole.
std::string host_match_key(std::string_view text)
{
    std::string lower = unicode_lower(text);
    std::string out;
    for (char c : lower)
        if (c != ' ' && c != '-' && c != '.' && c != '_') out += c;
    return out;
}

// Scans left to right and returns the first number that is not part of an architecture name:
// "REAPER x64 v7.12" steps over "x64" and gives 7.12.
std::optional<HostVersion> version_from_text(std::string_view text)
{
    std::size_t at = 0;
    while (at < text.size()) {
        // A word has to start and end at a boundary, so that letters and digits inside a longer
        // word are not taken for an architecture.
        if (at == 0 || !is_alnum(text[at - 1])) {
            bool stepped = false;
            for (auto word : architecture_words) {
                std::size_t end = at + word.size();
                if (end <= text.size() && equal_ignoring_ascii_case(text.substr(at, word.size()), word)
                    && (end == text.size() || !is_alnum(text[end]))) {
                    at = end;
                    stepped = true;
                    break;
                }
            }
            if (stepped) continue;
        }
        if (!is_digit(text[at])) {
            ++at;
            continue;
        }
        // Covers names like "linux64", where the word has no boundary before the "x". The whole
        // run is skipped, since stopping after the 6 would leave the 4 to be read as a version.
        if (at > 0 && (text[at - 1] == 'x' || text[at - 1] == 'X')) {
            while (at < text.size() && is_digit(text[at]))
                ++at;
            continue;
        }
        HostVersion v;
        auto major = digit_run(text, at);
        // A number beyond 32 bits ends the search with no version; later numbers are not tried.
        if (!major) return std::nullopt;
        v.major = *major;
        if (dot_then_digit(text, at)) {
            ++at;
            auto minor = digit_run(text, at);
            if (!minor) return std::nullopt;
            v.minor = *minor;
            if (dot_then_digit(text, at)) {
                ++at;
                auto patch = digit_run(text, at);
                if (!patch) return std::nullopt;
                v.patch = *patch;
            }
        }
        // Year-style majors are shortened to match the host table: "FL Studio 2024.1" becomes
        // 24.1, which meets the (24, 1) listed there.
        if (v.major >= 2000) v.major -= 2000;
        return v;
    }
    return std::nullopt;
}

// A present but empty value gives an empty string, not nullopt; app_bundle_candidates relies on
// the difference.
std::optional<std::string> plist_string_value(std::string_view text, std::string_view key)
{
    // Both tags belong to the needle, so a longer key that merely contains this one is not found.
    std::string needle = "<key>" + std::string(key) + "</key>";
    std::size_t k = text.find(needle);
    if (k == std::string_view::npos) return std::nullopt;
    std::size_t open = text.find("<string>", k + needle.size());
    if (open == std::string_view::npos) return std::nullopt;
    open += 8;
    std::size_t close = text.find("</string>", open);
    if (close == std::string_view::npos) return std::nullopt;
    return std::string(trim_white(text.substr(open, close - open)));
}

// Takes the first word, dropping double quotes but keeping the white space between them: "/opt/My
// DAW/daw" in quotes followed by %U gives /opt/My DAW/daw.
std::filesystem::path desktop_exec_program(std::string_view exec)
{
    std::string word;
    bool quoted = false;
    std::size_t at = 0;
    while (at < exec.size() && !quoted && is_white(exec[at]))
        ++at;
    for (; at < exec.size(); ++at) {
        char c = exec[at];
        if (c == '"') {
            quoted = !quoted;
            continue;
        }
        if (!quoted && is_white(c)) break;
        word += c;
    }
    // A leading percent sign marks a field code of the desktop entry format, not a program.
    if (word.empty() || word.front() == '%') return {};
    return platform::path_from_utf8(word);
}

}  // namespace halvex
