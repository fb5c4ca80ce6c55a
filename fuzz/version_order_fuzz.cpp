// libFuzzer target: the version order over three version texts, one a line.
// It must be a total order: reflexive, antisymmetric and transitive over every
// ordering of the three, with build metadata ignored and a pre-release below
// its release.

#include "catalog/version_order.hpp"
#include "fuzz/properties.hpp"

#include <algorithm>
#include <array>
#include <string>

namespace {

using halvex::compare_versions;
using halvex::fuzz::require;

std::strong_ordering reversed(std::strong_ordering order)
{
    return 0 <=> order;
}

void check_transitive(std::string_view a, std::string_view b, std::string_view c)
{
    auto ab = compare_versions(a, b);
    auto bc = compare_versions(b, c);
    auto ac = compare_versions(a, c);
    if (ab <= 0 && bc <= 0) require(ac <= 0, "a <= b and b <= c give a <= c");
    if ((ab < 0 && bc <= 0) || (ab <= 0 && bc < 0)) require(ac < 0, "a < b <= c gives a < c");
    if (ab == 0 && bc == 0) require(ac == 0, "a == b and b == c give a == c");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    auto lines = halvex::fuzz::split_lines(halvex::fuzz::as_text(data, size), 3);
    std::array<std::string_view, 3> v { lines[0], lines[1], lines[2] };
    for (std::string_view a : v) {
        require(compare_versions(a, a) == 0, "reflexive");
        require(compare_versions(a, a.substr(0, a.find('+'))) == 0, "build metadata is ignored");
        for (std::string_view b : v)
            require(compare_versions(a, b) == reversed(compare_versions(b, a)), "antisymmetric");
        if (a.find_first_of("-+") == std::string_view::npos) {
            std::string_view suffix = v[2].substr(0, v[2].find('+'));
            require(compare_versions(std::string(a) + "-" + std::string(suffix), a) < 0,
                "a pre-release sits below its release");
        }
    }
    std::array<int, 3> order { 0, 1, 2 };
    do {
        check_transitive(v[order[0]], v[order[1]], v[order[2]]);
    } while (std::next_permutation(order.begin(), order.end()));
    return 0;
}
