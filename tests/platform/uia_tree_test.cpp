// The accessibility tree as UI Automation reads it, and the bridge between
// the UI thread and the threads of assistive technology.

#include "platform/uia_tree.hpp"

#include <atomic>
#include <gtest/gtest.h>
#include <thread>

namespace halvex::platform::uia {
namespace {

// A label gets widget 0 and other roles their own key: element(20, Button) has key 20, widget 20
// and the name "e20".
AccessibleElement element(std::uint32_t key, AccessibleRole role, AccessibleRect rect = {}, bool enabled = true)
{
    AccessibleElement e;
    e.key = key;
    e.widget = role == AccessibleRole::Label ? 0 : key;
    e.role = role;
    e.name = "e" + std::to_string(key);
    e.rect = rect;
    e.enabled = enabled;
    return e;
}

// The rectangles overlap on purpose: the label covers the whole area, and the button and the field
// share x 40 to 50, y 20 to 30. List order is both sibling order and drawing order.
AccessibleTree three()
{
    return { "Window",
        { element(10, AccessibleRole::Label, { 0, 0, 100, 100 }),
            element(20, AccessibleRole::Button, { 10, 10, 50, 30 }),
            element(30, AccessibleRole::TextInput, { 40, 20, 90, 60 }) } };
}

TEST(UiaTree, RolesMapToControlTypesAndPatterns)
{
    struct Case {
        AccessibleRole role;
        int control_type;
        int pattern;  // 0: none
    } cases[] = {
        { AccessibleRole::Button, 50000, pattern::invoke },
        { AccessibleRole::MenuItem, 50011, pattern::invoke },
        { AccessibleRole::CheckBox, 50002, pattern::toggle },
        { AccessibleRole::TextInput, 50004, pattern::value },
        { AccessibleRole::Image, 50006, 0 },
        { AccessibleRole::Label, 50020, 0 },
        { AccessibleRole::ProgressBar, 50012, 0 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.role));
        EXPECT_EQ(control_type_of(c.role), c.control_type);
        // Probes all three patterns for each role, so a button must offer invoke and also deny
        // toggle and value. A role with pattern 0 must deny all three.
        for (int p : { pattern::invoke, pattern::toggle, pattern::value })
            EXPECT_EQ(offers_pattern(c.role, p), p == c.pattern) << p;
        EXPECT_FALSE(offers_pattern(c.role, 10001));  // another pattern
    }
}

TEST(UiaTree, NavigationWalksRootChildrenAndSiblings)
{
    AccessibleTree tree = three();
    // Key 0 is the window itself. In the last column 0 therefore means the root, as for the parent
    // of 10, while nullopt means there is nothing in that direction.
    struct Case {
        std::uint32_t from;
        Direction direction;
        std::optional<std::uint32_t> to;
    } cases[] = {
        { 0, Direction::FirstChild, 10 }, { 0, Direction::LastChild, 30 }, { 0, Direction::Parent, std::nullopt },
        { 0, Direction::NextSibling, std::nullopt }, { 10, Direction::Parent, 0 }, { 10, Direction::NextSibling, 20 },
        { 20, Direction::NextSibling, 30 }, { 30, Direction::NextSibling, std::nullopt },
        { 30, Direction::PreviousSibling, 20 }, { 10, Direction::PreviousSibling, std::nullopt },
        { 20, Direction::FirstChild, std::nullopt }, { 99, Direction::Parent, std::nullopt },  // gone from the tree
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.from << " " << static_cast<int>(c.direction));
        auto to = navigate(tree, { c.from }, c.direction);
        ASSERT_EQ(to.has_value(), c.to.has_value());
        if (to) {
            EXPECT_EQ(to->key, *c.to);
        }
    }
    // Even the root has no first child when the tree holds no elements.
    AccessibleTree empty;
    EXPECT_FALSE(navigate(empty, { 0 }, Direction::FirstChild));
}

TEST(UiaTree, ScreenRectanglesAndHitTestTakeTheTopmost)
{
    EXPECT_EQ(to_screen({ 10, 20, 50, 30 }, 100, 200), (ScreenRect { 110, 220, 40, 10 }));
    EXPECT_EQ(to_screen({ 10, 20, 5, 10 }, 0, 0), (ScreenRect { 10, 20, 0, 0 }));  // never negative
    AccessibleTree tree = three();
    // 45, 25 lies in all three rectangles, and the last in the list wins. 15, 15 is left of the
    // field, so the button gets it; 95, 95 is in the label alone. 0 means no element was hit.
    EXPECT_EQ(element_at(tree, 45, 25), 30u);  // drawn last of the three under it
    EXPECT_EQ(element_at(tree, 15, 15), 20u);
    EXPECT_EQ(element_at(tree, 95, 95), 10u);
    EXPECT_EQ(element_at(tree, 100, 50), 0u);  // right edges are outside
    EXPECT_EQ(element_at(tree, -1, 5), 0u);
}

TEST(UiaTree, RequestsAreCheckedAgainstTheElement)
{
    AccessibleElement button = element(20, AccessibleRole::Button);
    AccessibleElement disabled = element(21, AccessibleRole::Button, {}, false);
    AccessibleElement label = element(22, AccessibleRole::Label);
    AccessibleElement field = element(23, AccessibleRole::TextInput);
    AccessibleElement toggle = element(24, AccessibleRole::CheckBox);
    // A null element stands for one that has left the tree since the client last saw it.
    struct Case {
        const AccessibleElement* e;
        AccessRequestKind kind;
        Refusal refusal;
    } cases[] = {
        { nullptr, AccessRequestKind::Invoke, Refusal::NotAvailable },
        { &button, AccessRequestKind::Invoke, Refusal::None },
        { &button, AccessRequestKind::Toggle, Refusal::NotSupported },
        { &disabled, AccessRequestKind::Invoke, Refusal::NotEnabled },
        { &disabled, AccessRequestKind::Focus, Refusal::NotEnabled },
        { &label, AccessRequestKind::Focus, Refusal::NotSupported },
        { &field, AccessRequestKind::SetValue, Refusal::None },
        { &field, AccessRequestKind::Invoke, Refusal::NotSupported },
        { &toggle, AccessRequestKind::Toggle, Refusal::None },
        { &toggle, AccessRequestKind::Focus, Refusal::None },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.e ? c.e->key : 0) << " " << static_cast<int>(c.kind));
        // Starts out empty and must still be empty after a refusal. When accepted, it takes the
        // element's widget, and the text is carried along for each kind, not just SetValue.
        AccessRequest r;
        EXPECT_EQ(check_request(c.e, c.kind, "text", &r), c.refusal);
        AccessRequest expected
            = c.refusal == Refusal::None ? AccessRequest { c.e->widget, c.kind, "text" } : AccessRequest {};
        EXPECT_EQ(r, expected);
    }
}

TEST(AccessibilityBridge, RequestsWakeTheUiThreadAndAreBounded)
{
    AccessibilityBridge bridge;
    // Atomic because the waker can run on the thread that posts, while the count is read here.
    std::atomic<int> wakes = 0;
    bridge.set_waker([&] { ++wakes; });
    std::thread other([&] { EXPECT_TRUE(bridge.post({ 5, AccessRequestKind::Invoke, "" })); });
    // Joined first, so that the count and the queue are settled before they are checked.
    other.join();
    EXPECT_EQ(wakes, 1);
    EXPECT_EQ(bridge.take_requests(), (std::vector<AccessRequest> { { 5, AccessRequestKind::Invoke, "" } }));
    EXPECT_TRUE(bridge.take_requests().empty());

    // The queue was emptied just above, so exactly max_pending requests fit. The one after that is
    // turned away, and those already waiting stay.
    for (std::size_t i = 0; i < AccessibilityBridge::max_pending; ++i)
        EXPECT_TRUE(bridge.post({ 1, AccessRequestKind::Toggle, "" }));
    EXPECT_FALSE(bridge.post({ 1, AccessRequestKind::Toggle, "" }));
    EXPECT_EQ(bridge.take_requests().size(), AccessibilityBridge::max_pending);
}

TEST(AccessibilityBridge, PublishedTreeIsKeptAsACopyAndFocusMovesAreReported)
{
    AccessibilityBridge bridge;
    std::vector<std::uint32_t> focus;
    bridge.set_focus_observer([&](std::uint32_t key) { focus.push_back(key); });
    AccessibleTree tree = three();
    bridge.publish(tree);
    // Taken before the focus moves, to compare with what is published later.
    auto held = bridge.tree();
    // Changes the test's own tree, element 20; the bridge learns of it only through the next
    // publish.
    tree.elements[1].focused = true;
    bridge.publish(tree);
    bridge.publish(tree);  // unchanged focus: not again
    tree.elements[1].focused = false;
    bridge.publish(tree);
    // Losing the focus is reported as key 0. The first publish, with nothing focused, reported
    // nothing, or the list would start with a 0.
    EXPECT_EQ(focus, (std::vector<std::uint32_t> { 20, 0 }));
    // What a reader holds does not change under it.
    EXPECT_FALSE(held->elements[1].focused);
    EXPECT_EQ(held->focused(), 0u);
    EXPECT_EQ(bridge.tree()->elements.size(), 3u);
}

TEST(AccessibilityBridge, ClosedBridgeServesAndAcceptsNothing)
{
    AccessibilityBridge bridge;
    bool woken = false;
    // Set before closing, so the flag would show a wake-up caused by the refused post.
    bridge.set_waker([&] { woken = true; });
    bridge.publish(three());
    bridge.close();
    EXPECT_FALSE(bridge.is_open());
    EXPECT_EQ(bridge.tree(), nullptr);
    EXPECT_FALSE(bridge.post({ 20, AccessRequestKind::Invoke, "" }));
    EXPECT_FALSE(woken);
    // Closing is final: a later publish does not bring a tree back.
    bridge.publish(three());
    EXPECT_EQ(bridge.tree(), nullptr);
}

}  // namespace
}  // namespace halvex::platform::uia
