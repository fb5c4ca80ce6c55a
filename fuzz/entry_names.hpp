#pragma once
// The promise of the entry-name rule, checked for every name an archive
// target reads: a refused name is an "Archive blocked" error; an accepted one
// splits into exactly the name's parts, each a plain name that stays inside
// the extraction folder and opens as a file on Windows too.

#include "archive/entries.hpp"
#include "base/utf.hpp"
#include "fuzz/properties.hpp"

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace halvex::fuzz {

// What Windows opens as a device: the part before the first dot or stream
// colon, without trailing spaces, in any case ("NUL.txt", "com1 .log").
inline bool opens_as_device(std::string_view component)
{
    static constexpr std::array<std::string_view, 6> plain { "con", "prn", "aux", "nul", "conin$", "conout$" };
    static constexpr std::array<std::string_view, 12> digits { "1", "2", "3", "4", "5", "6", "7", "8", "9", "\u00b9",
        "\u00b2", "\u00b3" };
    std::string base(component.substr(0, component.find_first_of(".:")));
    base.erase(base.find_last_not_of(' ') + 1);
    std::transform(base.begin(), base.end(), base.begin(), [](char c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; });
    if (std::find(plain.begin(), plain.end(), base) != plain.end()) return true;
    if (base.size() < 4 || (!base.starts_with("com") && !base.starts_with("lpt"))) return false;
    return std::find(digits.begin(), digits.end(), std::string_view(base).substr(3)) != digits.end();
}

inline bool edge_is_white_space(std::string_view component)
{
    std::optional<char32_t> first;
    char32_t last = 0;
    for (std::size_t i = 0; i < component.size();) {
        last = decode_utf8(component, i).value_or(U'\uFFFD');
        if (!first) first = last;
    }
    return (first && is_white_space(*first)) || is_white_space(last);
}

inline void check_component(std::string_view c)
{
    require(!c.empty() && c != "." && c != ".." && c.size() <= 255, "a component is a name of 1 to 255 bytes");
    require(std::none_of(c.begin(), c.end(),
                [](char x) { return x == '/' || x == '\\' || x == ':' || static_cast<unsigned char>(x) < 0x20; }),
        "a component holds no separator, stream colon or control character");
    require(c.back() != '.' && !edge_is_white_space(c),
        "a component neither ends with a dot nor has white space at an edge");
    require(!opens_as_device(c), "a component is no Windows device name");
}

inline void check_entry_name(std::string_view name)
{
    const ExtractionLimits limits;
    auto components = validate_entry_name(name, limits);
    if (!components) {
        require(components.error().kind == ErrorKind::Archive
                && components.error().message.starts_with("Archive blocked: "),
            "a refused name is blocked, as an archive error");
        return;
    }
    require(name.size() <= 1024 && name[0] != '/' && name.find('\0') == std::string_view::npos,
        "an accepted name is at most 1024 bytes, relative and without NUL");
    require(!components->empty() && components->size() <= limits.max_depth, "an accepted name has 1 to 16 components");
    std::string joined;
    for (const std::string& c : *components) {
        check_component(c);
        joined += (joined.empty() ? "" : "/") + c;
    }
    std::string_view folder_slashes_off = name.substr(0, name.find_last_not_of('/') + 1);
    require(joined == folder_slashes_off, "the components are the name's own parts, in order");
}

}  // namespace halvex::fuzz
