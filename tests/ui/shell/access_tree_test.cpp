// The accessibility tree built from real frames, and requests of assistive
// technology reaching the widgets in the next frame.

#include "support/access_screen.hpp"
#include "support/headless_gui.hpp"
#include "ui/shell/access_tree.hpp"

#include <gtest/gtest.h>
#include <set>

namespace halvex::ui {
namespace {

using platform::AccessibleElement;
using platform::AccessibleRole;
using platform::AccessRequest;
using platform::AccessRequestKind;
using test::AccessScreen;
using test::HeadlessGui;

// Returns the first element in tree order with that name, or null if there is none. The pointer
// leads into `tree.elements`, so the tree has to stay alive and unchanged while the result is
// used.
const AccessibleElement* named(const platform::AccessibleTree& tree, std::string_view name)
{
    for (const auto& e : tree.elements)
        if (e.name == name) return &e;
    return nullptr;
}

// Draws one whole frame to learn the identifier, so a test that looks up two widgets has already
// run two frames before it queues a request. The result is 0 when nothing was announced under
// `label`, the same value an element carries when it takes no requests.
ImGuiID widget_id(HeadlessGui& gui, AccessScreen& screen, std::string_view label)
{
    auto out = gui.frame(std::ref(screen));
    const AccessNode* node = out.node(label);
    return node ? node->id : 0;
}

TEST(AccessTree, FrameBecomesTreeWithRolesStatesAndPixelRectangles)
{
    // Two pixels per point, so a rectangle left in points would not pass the checks below.
    HeadlessGui gui({ 1280, 800 }, 2);
    AccessScreen screen;
    auto out = gui.frames(2, std::ref(screen)).back();
    auto tree = build_access_tree(out.accessibility, 2, "Halvex Manager");
    EXPECT_EQ(tree.name, "Halvex Manager");
    // Stops the test here on a wrong count, since the loop indexes `elements` and the frame's
    // nodes by the position of each case.
    ASSERT_EQ(tree.elements.size(), 6u);

    struct Case {
        std::string_view name;
        AccessibleRole role;
        bool enabled;
        bool takes_requests;
    } cases[] = {
        { "Releases", AccessibleRole::Label, true, false },
        { "Install", AccessibleRole::Button, true, true },
        { "Remove", AccessibleRole::Button, false, true },
        { "Automatic updates", AccessibleRole::CheckBox, true, true },
        { "Email", AccessibleRole::TextInput, true, true },
        { "Password", AccessibleRole::TextInput, true, true },
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].name);
        const auto& e = tree.elements[i];  // in drawing order
        EXPECT_EQ(e.name, cases[i].name);
        EXPECT_EQ(e.role, cases[i].role);
        EXPECT_EQ(e.enabled, cases[i].enabled);
        // The label is the one case without a widget. The disabled "Remove" button still has one,
        // so being disabled and taking no requests are separate states.
        EXPECT_EQ(e.widget != 0, cases[i].takes_requests);
        // Holds for the label too: its `widget` is 0, yet it still needs a key of its own.
        EXPECT_NE(e.key, 0u);
        const AccessNode& node = out.accessibility[i];
        // Points times the scale: a node starting at x = 24 must give a left edge of 48.
        EXPECT_DOUBLE_EQ(e.rect.left, node.min.x * 2);
        EXPECT_DOUBLE_EQ(e.rect.bottom, node.max.y * 2);
    }
    EXPECT_EQ(named(tree, "Automatic updates")->checked, false);
    EXPECT_EQ(named(tree, "Email")->value, "ann@example.com");
    // A password never leaves its field.
    EXPECT_TRUE(named(tree, "Password")->secret);
    // The field stays in the tree and is marked secret; just its text is withheld.
    EXPECT_EQ(named(tree, "Password")->value, "");
}

// Feeds hand-made nodes straight to `build_access_tree`, without a frame. The first two nodes
// differ in position alone and the third has another role, so neither name nor role is enough to
// tell the nodes apart.
TEST(AccessTree, KeysAreUniqueAndStayAcrossFrames)
{
    // Two labels alike and no identifier among the nodes of the first kind.
    std::vector<AccessNode> nodes {
        { 0, AccessRole::Label, "Stable", { 0, 0 }, { 10, 10 } },
        { 0, AccessRole::Label, "Stable", { 0, 20 }, { 10, 30 } },
        { 0, AccessRole::Image, "Stable", { 0, 40 }, { 10, 50 } },
        { 77, AccessRole::Button, "Go", { 0, 60 }, { 10, 70 } },
        { 77, AccessRole::Button, "Go again", { 0, 80 }, { 10, 90 } },  // the same identifier twice
    };
    auto first = build_access_tree(nodes, 1, "");
    // A set drops duplicates, so its size reaches the five nodes only if all five keys differ.
    std::set<std::uint32_t> keys;
    for (const auto& e : first.elements) {
        EXPECT_NE(e.key, 0u);
        keys.insert(e.key);
    }
    EXPECT_EQ(keys.size(), nodes.size());
    // An identifier not yet taken serves as the key itself: 77 stays 77.
    EXPECT_EQ(first.elements[3].key, 77u);
    EXPECT_EQ(first.elements[3].widget, 77u);
    // The second node with identifier 77 must still have a different key, as the set above shows,
    // but it gives up its widget.
    EXPECT_EQ(first.elements[4].widget, 0u);  // requests would reach the first one

    // Moved in the next frame: the same nodes keep their keys.
    nodes[1].min.y = 25;
    // The second label now starts at y = 25 instead of 20, so a key computed from the rectangle
    // would change here.
    auto second = build_access_tree(nodes, 1, "");
    for (std::size_t i = 0; i < nodes.size(); ++i)
        EXPECT_EQ(second.elements[i].key, first.elements[i].key);
}

TEST(AccessRequests, InvokeClicksTheButtonInTheNextFrameOnly)
{
    HeadlessGui gui;
    AccessScreen screen;
    ImGuiID install = widget_id(gui, screen, "Install");
    ASSERT_NE(install, 0u);
    // Queuing only stores the request; the widget acts on it when the next frame draws it.
    gui.context().queue_access_requests({ { install, AccessRequestKind::Invoke, "" } });
    EXPECT_EQ(screen.installs, 0);  // nothing before the frame runs
    gui.frame(std::ref(screen));
    EXPECT_EQ(screen.installs, 1);
    // Further frames show that the request was used up and does not click again.
    gui.frames(3, std::ref(screen));
    EXPECT_EQ(screen.installs, 1);
}

TEST(AccessRequests, DisabledButtonAndWrongKindsDoNothing)
{
    HeadlessGui gui;
    AccessScreen screen;
    ImGuiID remove = widget_id(gui, screen, "Remove");
    ImGuiID install = widget_id(gui, screen, "Install");
    // One batch holds three refusals: the first meets a disabled widget, the other two ask a
    // button for something it cannot do.
    gui.context().queue_access_requests({
        { remove, AccessRequestKind::Invoke, "" },
        { install, AccessRequestKind::Toggle, "" },
        { install, AccessRequestKind::SetValue, "x" },
    });
    // Two frames, so an effect that came one frame late would be noticed as well.
    gui.frames(2, std::ref(screen));
    EXPECT_EQ(screen.removes, 0);
    EXPECT_EQ(screen.installs, 0);
    EXPECT_FALSE(screen.automatic);
    EXPECT_EQ(screen.email, "ann@example.com");
}

TEST(AccessRequests, ToggleFlipsTheSwitchAndSetValueReplacesTheText)
{
    HeadlessGui gui;
    AccessScreen screen;
    ImGuiID toggle = widget_id(gui, screen, "Automatic updates");
    ImGuiID email = widget_id(gui, screen, "Email");
    // Both requests travel in one batch and have to take effect in the same frame, each on its own
    // widget.
    gui.context().queue_access_requests(
        { { toggle, AccessRequestKind::Toggle, "" }, { email, AccessRequestKind::SetValue, "bo@example.org" } });
    auto out = gui.frame(std::ref(screen));
    EXPECT_TRUE(screen.automatic);
    EXPECT_EQ(out.node("Automatic updates")->checked, true);  // the new state in the same frame
    EXPECT_EQ(screen.email, "bo@example.org");
    // The replacement counts as a single change, not one for each character.
    EXPECT_EQ(screen.email_changes, 1);
    EXPECT_EQ(out.node("Email")->value, "bo@example.org");
}

// While a text field is active, ImGui edits its own copy of the text, so merely assigning the
// application's string would not replace what the field holds.
TEST(AccessRequests, SetValueReplacesTextOfAFieldBeingEdited)
{
    HeadlessGui gui;
    AccessScreen screen;
    auto out = gui.frames(2, std::ref(screen)).back();
    const AccessNode* field = out.node("Email");
    ImVec2 inside { (field->min.x + field->max.x) / 2, (field->min.y + field->max.y) / 2 };
    gui.click(inside);
    gui.frames(3, std::ref(screen));
    // Without this the test could pass by the simpler path of an inactive field.
    ASSERT_EQ(ImGui::GetActiveID(), field->id);  // typing into it
    gui.context().queue_access_requests({ { field->id, AccessRequestKind::SetValue, "new@example.org" } });
    gui.frames(3, std::ref(screen));
    EXPECT_EQ(screen.email, "new@example.org");
}

TEST(AccessRequests, FocusMovesKeyboardFocusToTheWidget)
{
    HeadlessGui gui;
    AccessScreen screen;
    ImGuiID install = widget_id(gui, screen, "Install");
    gui.context().queue_access_requests({ { install, AccessRequestKind::Focus, "" } });
    gui.frame(std::ref(screen));
    // The first frame takes the request; focus is read from the second one, where the widget
    // reports it.
    auto out = gui.frame(std::ref(screen));
    EXPECT_TRUE(out.node("Install")->focused);
    EXPECT_FALSE(out.node("Email")->focused);
}

}  // namespace
}  // namespace halvex::ui
