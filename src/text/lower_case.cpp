#include "text/lower_case.hpp"

#include "base/utf.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

namespace halvex {
namespace {

struct LowerRun {
    char32_t first;
    char32_t last;
    // With stride 2, a run starting at U+0100 would cover U+0100 and U+0102 but not U+0101.
    std::uint8_t stride;  // every code point, or every other one
    std::int32_t delta;
};

struct LowerSpecial {
    char32_t code_point;
    // Both code points are written out for a match, so an entry always stands for exactly two.
    std::array<char32_t, 2> lower;
};

struct CodeRange {
    char32_t first;
    char32_t last;
};

#include "text/lower_case_table.inc"

constexpr char32_t capital_sigma = 0x03A3;
constexpr char32_t final_sigma = 0x03C2;

// Finds the last entry that starts at or before cp, then checks that cp is within its end. The
// table must be sorted by first and its ranges must not overlap, or the binary search misses
// entries.
template <typename T, std::size_t N> const T* containing(const T (&table)[N], char32_t cp)
{
    auto it = std::upper_bound(
        std::begin(table), std::end(table), cp, [](char32_t c, const T& entry) { return c < entry.first; });
    if (it == std::begin(table)) return nullptr;
    --it;
    return cp <= it->last ? &*it : nullptr;
}

bool is_cased(char32_t cp)
{
    return containing(cased_ranges, cp) != nullptr;
}

bool is_case_ignorable(char32_t cp)
{
    return containing(case_ignorable_ranges, cp) != nullptr;
}

char32_t simple_lower(char32_t cp)
{
    if (cp < 0x80) return (cp >= 'A' && cp <= 'Z') ? cp + 32 : cp;
    const LowerRun* run = containing(lower_runs, cp);
    // A code point inside a run but off its stride has no mapping in that run and stays as it is.
    if (!run || (cp - run->first) % run->stride != 0) return cp;
    return static_cast<char32_t>(static_cast<std::int32_t>(cp) + run->delta);
}

// One decoded unit: a scalar value, or a malformed byte run kept verbatim.
struct Unit {
    // Zero when the unit is malformed, so valid must be checked first.
    char32_t cp;
    bool valid;
    // Points into the caller's text, which must outlive the unit.
    std::string_view raw;
};

// Final_Sigma: a cased letter (then case-ignorables) before, and no cased
// letter (after case-ignorables) behind.
bool is_final_sigma(const std::vector<Unit>& units, std::size_t at)
{
    bool cased_before = false;
    for (std::size_t i = at; i-- > 0;) {
        if (units[i].valid && is_case_ignorable(units[i].cp)) continue;
        // A malformed unit ends the search and counts as not cased, here as in the search behind.
        cased_before = units[i].valid && is_cased(units[i].cp);
        break;
    }
    // A sigma standing alone therefore becomes the ordinary small sigma; the last one of "ΟΔΟΣ"
    // becomes the final form.
    if (!cased_before) return false;
    for (std::size_t i = at + 1; i < units.size(); ++i) {
        if (units[i].valid && is_case_ignorable(units[i].cp)) continue;
        return !(units[i].valid && is_cased(units[i].cp));
    }
    return true;
}

}  // namespace

std::string unicode_lower(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    if (std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
        for (char c : text)
            out += (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
        return out;
    }

    std::vector<Unit> units;
    for (std::size_t i = 0; i < text.size();) {
        std::size_t start = i;
        auto cp = decode_utf8(text, i);
        units.push_back({ cp.value_or(0), cp.has_value(), text.substr(start, i - start) });
    }
    for (std::size_t i = 0; i < units.size(); ++i) {
        const Unit& u = units[i];
        if (!u.valid) {
            out += u.raw;
            continue;
        }
        if (u.cp == capital_sigma && is_final_sigma(units, i)) {
            append_utf8(out, final_sigma);
            continue;
        }
        auto special = std::find_if(std::begin(lower_specials), std::end(lower_specials),
            [&](const LowerSpecial& s) { return s.code_point == u.cp; });
        if (special != std::end(lower_specials)) {
            for (char32_t lower : special->lower)
                append_utf8(out, lower);
            continue;
        }
        append_utf8(out, simple_lower(u.cp));
    }
    return out;
}

}  // namespace halvex
