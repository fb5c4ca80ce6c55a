#pragma once
// How the accessibility tree reads through UI Automation, as pure functions
// over the plain tree, so that both targets test them: control types, which
// patterns an element offers, navigation, rectangles, hit tests and what a
// request on an element is answered with. Identifier values are the system's.

#include "platform/accessibility.hpp"

#include <cstdint>
#include <optional>
#include <string>

namespace halvex::platform::uia {

namespace control_type {
inline constexpr int button = 50000;
inline constexpr int check_box = 50002;
inline constexpr int edit = 50004;
inline constexpr int image = 50006;
inline constexpr int menu_item = 50011;
inline constexpr int progress_bar = 50012;
inline constexpr int text = 50020;
}  // namespace control_type

namespace pattern {
inline constexpr int invoke = 10000;
inline constexpr int value = 10002;
inline constexpr int toggle = 10015;
}  // namespace pattern

int control_type_of(AccessibleRole role);
bool offers_pattern(AccessibleRole role, int pattern_id);

// The values of the system's navigation directions.
enum class Direction : int { Parent = 0, NextSibling = 1, PreviousSibling = 2, FirstChild = 3, LastChild = 4 };

// An element of the tree: the root (the window) or a key of the elements.
struct Place {
    std::uint32_t key = 0;  // 0: the root
    bool operator==(const Place&) const = default;
};

// nullopt: no element in that direction. `from` must be in the tree.
std::optional<Place> navigate(const AccessibleTree& tree, Place from, Direction direction);

// A rectangle as the system wants it: screen coordinates, left, top, width
// and height. `origin` is the client area's top left on the screen.
struct ScreenRect {
    double left = 0, top = 0, width = 0, height = 0;
    bool operator==(const ScreenRect&) const = default;
};
ScreenRect to_screen(const AccessibleRect& rect, double origin_x, double origin_y);

// The element drawn last (topmost) under a client-area point; 0 for none.
std::uint32_t element_at(const AccessibleTree& tree, double x, double y);

enum class Refusal : std::uint8_t { None, NotAvailable, NotEnabled, NotSupported };

// What a press, toggle or text change of the element is answered with;
// `request` is filled when it is accepted.
Refusal check_request(
    const AccessibleElement* element, AccessRequestKind kind, std::string value, AccessRequest* request);

}  // namespace halvex::platform::uia
