/*
 * Answers what UI Automation asks about a window's accessibility elements, without calling the
 * system. The tree is flat: the window is the root under key 0 and the elements are its direct
 * children, siblings in list order. That order is also the drawing order, so navigation walks it
 * forwards and the hit test backwards. The role decides the control type and the patterns, and
 * requests are checked against those same patterns.
 */
#include "platform/uia_tree.hpp"

#include <algorithm>

namespace halvex::platform::uia {

int control_type_of(AccessibleRole role)
{
    switch (role) {
    case AccessibleRole::Button:
        return control_type::button;
    case AccessibleRole::CheckBox:
        return control_type::check_box;
    case AccessibleRole::TextInput:
        return control_type::edit;
    case AccessibleRole::Label:
        return control_type::text;
    case AccessibleRole::Image:
        return control_type::image;
    case AccessibleRole::ProgressBar:
        return control_type::progress_bar;
    case AccessibleRole::MenuItem:
        return control_type::menu_item;
    }
    // Reached only by a value outside the named roles, which then reads as plain text.
    return control_type::text;
}

bool offers_pattern(AccessibleRole role, int pattern_id)
{
    switch (pattern_id) {
    case pattern::invoke:
        return role == AccessibleRole::Button || role == AccessibleRole::MenuItem;
    case pattern::toggle:
        return role == AccessibleRole::CheckBox;
    case pattern::value:
        return role == AccessibleRole::TextInput;
    default:
        return false;
    }
}

std::optional<Place> navigate(const AccessibleTree& tree, Place from, Direction direction)
{
    const auto& elements = tree.elements;
    if (from.key == 0) {
        if (elements.empty()) return std::nullopt;
        if (direction == Direction::FirstChild) return Place { elements.front().key };
        if (direction == Direction::LastChild) return Place { elements.back().key };
        return std::nullopt;
    }
    // An element has no children, and its parent is the root. With keys 5, 8 and 9, the next
    // sibling of 8 is 9, and 9 has none. A key that is no longer in the tree leads nowhere.
    auto index = tree.index_of(from.key);
    if (!index) return std::nullopt;
    switch (direction) {
    case Direction::Parent:
        return Place { 0 };
    case Direction::NextSibling:
        if (*index + 1 < elements.size()) return Place { elements[*index + 1].key };
        return std::nullopt;
    case Direction::PreviousSibling:
        if (*index > 0) return Place { elements[*index - 1].key };
        return std::nullopt;
    case Direction::FirstChild:
    case Direction::LastChild:
        return std::nullopt;
    }
    return std::nullopt;
}

ScreenRect to_screen(const AccessibleRect& rect, double origin_x, double origin_y)
{
    // With the origin at 200, a rectangle from 10 to 110 becomes left 210, width 100. An inverted
    // one gets size 0, not a negative size.
    return { origin_x + rect.left, origin_y + rect.top, std::max(0.0, rect.right - rect.left),
        std::max(0.0, rect.bottom - rect.top) };
}

std::uint32_t element_at(const AccessibleTree& tree, double x, double y)
{
    // Right and bottom edges are outside, so of two neighbours meeting at x = 50 only the second
    // is hit there.
    auto hit = std::find_if(tree.elements.rbegin(), tree.elements.rend(), [x, y](const AccessibleElement& e) {
        return x >= e.rect.left && x < e.rect.right && y >= e.rect.top && y < e.rect.bottom;
    });
    return hit == tree.elements.rend() ? 0 : hit->key;
}

Refusal check_request(
    const AccessibleElement* element, AccessRequestKind kind, std::string value, AccessRequest* request)
{
    if (!element) return Refusal::NotAvailable;
    // A kind outside these three needs no pattern, so the role does not matter for it.
    int needed = kind == AccessRequestKind::Invoke ? pattern::invoke
        : kind == AccessRequestKind::Toggle        ? pattern::toggle
        : kind == AccessRequestKind::SetValue      ? pattern::value
                                                   : 0;
    if (needed && !offers_pattern(element->role, needed)) return Refusal::NotSupported;
    // Only what a widget drew with an identifier can take a request.
    if (element->widget == 0) return Refusal::NotSupported;
    if (!element->enabled) return Refusal::NotEnabled;
    // A null `request` only asks whether the element would accept.
    if (request) *request = AccessRequest { element->widget, kind, std::move(value) };
    return Refusal::None;
}

}  // namespace halvex::platform::uia
