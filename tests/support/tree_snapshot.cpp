#include "support/tree_snapshot.hpp"

#include "platform/path_text.hpp"
#include "support/temp_dir.hpp"

#include <nlohmann/json.hpp>
#include <regex>

namespace halvex::test {

Tree snapshot_tree(const std::filesystem::path& root)
{
    static const std::regex sibling_seconds("(\\.halvex-(new|backup|delete))-[0-9]+");
    Tree tree;
    for (auto it = std::filesystem::recursive_directory_iterator(root); it != decltype(it)(); ++it) {
        auto rel = *platform::path_to_utf8(
            std::filesystem::path(std::filesystem::relative(it->path(), root).generic_string()));
        auto name = *platform::path_to_utf8(it->path().filename());
        if (name.ends_with(".atomic-tmp") || name == "mutations.lock") continue;
        tree[std::regex_replace(rel, sibling_seconds, "$1-T")]
            = it->is_directory() ? "<folder>" : read_file(it->path());
    }
    std::string raw = *platform::path_to_utf8(root), escaped = nlohmann::json(raw).dump();
    escaped = escaped.substr(1, escaped.size() - 2);
    for (auto& [name, bytes] : tree) {
        for (const std::string* needle : { &escaped, &raw })
            for (std::size_t at; (at = bytes.find(*needle)) != std::string::npos;)
                bytes.replace(at, needle->size(), "<root>");
        bytes = std::regex_replace(bytes, sibling_seconds, "$1-T");
    }
    return tree;
}

std::string describe_difference(const Tree& state, const Tree& expected)
{
    std::string out;
    // Testing contains first keeps at() from throwing for an entry that is not expected; such an
    // entry is reported as differing too.
    for (const auto& [k, v] : state)
        if (!expected.contains(k) || expected.at(k) != v) out += "\n  differs: " + k + " = " + v.substr(0, 60);
    for (const auto& [k, v] : expected)
        if (!state.contains(k)) out += "\n  missing: " + k;
    return out;
}

}  // namespace halvex::test
