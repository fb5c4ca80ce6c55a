#pragma once
// Unicode data the entry rules need, generated (unicode_tables.cpp).

#include <cstddef>

namespace halvex::unicode_tables {

struct CodeRange {
    char32_t first;
    char32_t last;
};

// Characters shown as "\u{...}" in quoted names: controls, format, unassigned,
// private use, separators other than the space, and combining marks
// (Grapheme_Extend). Sorted, disjoint.
extern const CodeRange escaped[];
extern const std::size_t escaped_count;
// Code page 437, bytes 0x80 to 0xFF.
extern const char32_t cp437_high[128];

}  // namespace halvex::unicode_tables
