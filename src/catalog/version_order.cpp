#include "catalog/version_order.hpp"

#include <algorithm>

namespace halvex {
namespace {

bool is_numeric(std::string_view part)
{
    return !part.empty() && std::all_of(part.begin(), part.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Byte order, a proper prefix first.
std::strong_ordering compare_bytes(std::string_view a, std::string_view b)
{
    int c = a.compare(b);
    return c < 0 ? std::strong_ordering::less : c > 0 ? std::strong_ordering::greater : std::strong_ordering::equal;
}

// Walks two "."-separated lists pairwise. `pad` stands in for a part of the
// side that has run out; without it the shorter list is less.
std::strong_ordering compare_dotted(
    std::string_view a, std::string_view b, bool pre_release, std::optional<std::string_view> pad)
{
    bool a_done = false, b_done = false;
    while (true) {
        auto next = [](std::string_view& rest, bool& done) -> std::optional<std::string_view> {
            if (done) return std::nullopt;
            auto dot = rest.find('.');
            std::string_view part = rest.substr(0, dot);
            if (dot == std::string_view::npos)
                done = true;
            else
                rest.remove_prefix(dot + 1);
            return part;
        };
        auto pa = next(a, a_done);
        auto pb = next(b, b_done);
        if (!pa && !pb) return std::strong_ordering::equal;
        if (!pad) {
            if (!pa) return std::strong_ordering::less;
            if (!pb) return std::strong_ordering::greater;
        }
        auto order = compare_version_part(pa.value_or(*pad), pb.value_or(*pad), pre_release);
        if (order != 0) return order;
    }
}

}  // namespace

SplitVersion split_version(std::string_view version)
{
    version = version.substr(0, version.find('+'));
    auto dash = version.find('-');
    if (dash == std::string_view::npos) return { version, std::nullopt };
    return { version.substr(0, dash), version.substr(dash + 1) };
}

std::strong_ordering compare_version_part(std::string_view a, std::string_view b, bool pre_release)
{
    bool a_numeric = is_numeric(a);
    bool b_numeric = is_numeric(b);
    if (a_numeric && b_numeric) {
        a.remove_prefix(std::min(a.find_first_not_of('0'), a.size()));
        b.remove_prefix(std::min(b.find_first_not_of('0'), b.size()));
        if (a.size() != b.size()) return a.size() <=> b.size();
        return compare_bytes(a, b);
    }
    if (a_numeric != b_numeric) {
        if (pre_release) return a_numeric ? std::strong_ordering::less : std::strong_ordering::greater;
        // Against any other part a number reads as "0": the numbers then sit
        // together where "0" sits in byte order, ordered by value among
        // themselves, and the order stays transitive (2 < 10 < 15k, 2 < 15k).
        return compare_bytes(a_numeric ? "0" : a, b_numeric ? "0" : b);
    }
    return compare_bytes(a, b);
}

std::strong_ordering compare_versions(std::string_view a, std::string_view b)
{
    SplitVersion sa = split_version(a);
    SplitVersion sb = split_version(b);
    auto order = compare_dotted(sa.core, sb.core, false, "0");
    if (order != 0) return order;
    if (!sa.pre_release && !sb.pre_release) return std::strong_ordering::equal;
    if (!sa.pre_release) return std::strong_ordering::greater;
    if (!sb.pre_release) return std::strong_ordering::less;
    return compare_dotted(*sa.pre_release, *sb.pre_release, true, std::nullopt);
}

}  // namespace halvex
