#include "ui/shell/access_tree.hpp"

#include <imgui_internal.h>
#include <map>
#include <set>
#include <tuple>

namespace halvex::ui {
namespace {

std::uint32_t derived_key(const AccessNode& node, int occurrence)
{
    ImGuiID seed
        = ImHashStr(node.label.data(), node.label.size(), fixed_id("access") + static_cast<ImGuiID>(node.role));
    ImGuiID key = ImHashData(&occurrence, sizeof occurrence, seed);
    return key ? key : 1;
}

}  // namespace

platform::AccessibleTree build_access_tree(std::span<const AccessNode> nodes, float pixels_per_point, std::string name)
{
    platform::AccessibleTree tree { std::move(name), {} };
    tree.elements.reserve(nodes.size());
    std::set<std::uint32_t> used;
    std::map<std::tuple<AccessRole, std::string_view>, int> seen;
    double scale = pixels_per_point;
    for (const AccessNode& node : nodes) {
        platform::AccessibleElement e;
        if (node.id != 0 && used.insert(node.id).second) {
            e.key = e.widget = node.id;
        } else {
            int& occurrence = seen[{ node.role, node.label }];
            // A derived key could meet a widget's identifier: step on.
            std::uint32_t key = derived_key(node, occurrence++);
            while (!used.insert(key).second)
                key = derived_key(node, occurrence++);
            e.key = key;
        }
        e.role = node.role;
        e.name = node.label;
        e.rect = { node.min.x * scale, node.min.y * scale, node.max.x * scale, node.max.y * scale };
        e.enabled = node.enabled;
        e.focused = node.focused;
        e.checked = node.checked;
        e.secret = node.secret;
        if (!node.secret) e.value = node.value;
        tree.elements.push_back(std::move(e));
    }
    return tree;
}

}  // namespace halvex::ui
