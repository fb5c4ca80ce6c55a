#pragma once
// What the fuzz targets share: a failed property stops the run like a crash
// (libFuzzer keeps the input), and inputs made of a few lines.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <vector>

namespace halvex::fuzz {

inline void require(bool holds, const char* property)
{
    if (holds) return;
    std::fprintf(stderr, "property broken: %s\n", property);
    std::abort();
}

inline std::string_view as_text(const std::uint8_t* data, std::size_t size)
{
    return { reinterpret_cast<const char*>(data), size };
}

// The first `count - 1` lines and the rest as the last part; missing parts empty.
inline std::vector<std::string_view> split_lines(std::string_view text, std::size_t count)
{
    std::vector<std::string_view> parts;
    while (parts.size() + 1 < count) {
        auto end = text.find('\n');
        parts.push_back(text.substr(0, end));
        text = end == std::string_view::npos ? std::string_view {} : text.substr(end + 1);
    }
    parts.push_back(text);
    return parts;
}

}  // namespace halvex::fuzz
