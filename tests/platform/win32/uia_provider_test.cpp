// The window's UI Automation provider, called through its interfaces in
// process (Wine's own automation client is incomplete): the tree a real
// frame makes, its properties and navigation, the patterns reaching the
// widgets in the next frame, and providers outliving their window.
#ifdef _WIN32

#include "platform/win32/errors.hpp"
#include "platform/win32/gui/uia_provider.hpp"
#include "support/access_screen.hpp"
#include "support/headless_gui.hpp"
#include "ui/shell/access_tree.hpp"

#include <gtest/gtest.h>
#include <string>
#include <uiautomationclient.h>
#include <utility>

namespace halvex::platform::win32 {
namespace {

using test::AccessScreen;
using test::HeadlessGui;

// The answer expected from a provider whose element, window or bridge has gone.
const HRESULT not_available = uia_e_element_not_available;

// Releases a COM pointer on scope exit.
template <typename T> struct Ref {
    T* p = nullptr;
    Ref() = default;
    // Takes over the reference q already carries and adds none. A pointer that belongs to someone
    // else needs an AddRef before it is passed in.
    explicit Ref(T* q)
        : p(q)
    {
    }
    // Leaves the source null, so one reference is released once. Declaring the moves also removes
    // the implicit copies, which would release the same reference twice.
    Ref(Ref&& other) noexcept
        : p(std::exchange(other.p, nullptr))
    {
    }
    Ref& operator=(Ref&& other) noexcept
    {
        // The pointer held before goes to other and is released when other ends, which for a
        // temporary is the end of the statement. Moving a Ref into itself changes nothing.
        std::swap(p, other.p);
        return *this;
    }
    ~Ref()
    {
        if (p) p->Release();
    }
    T* operator->() const { return p; }
    // The slot for a COM out parameter. A pointer already in it is not released when the call
    // overwrites it, so the Ref passed should be empty.
    T** out() { return &p; }
    explicit operator bool() const { return p != nullptr; }
};

// Asks a COM object for another interface. QueryInterface adds a reference on success and the Ref
// owns it; an interface that is not offered gives an empty Ref, which the tests also use to show
// that a pattern is absent. The cast is unchecked, so iid must be the id of T, and from must not
// be null.
template <typename T> Ref<T> query(IUnknown* from, const IID& iid)
{
    Ref<T> r;
    if (FAILED(from->QueryInterface(iid, reinterpret_cast<void**>(r.out())))) r.p = nullptr;
    return r;
}

// Reads a property as UTF-8. A value of another type becomes a marker text, so a comparison fails
// with something readable. The text is converted before VariantClear frees the BSTR.
std::string text_property(IRawElementProviderSimple* e, PROPERTYID id)
{
    VARIANT v;
    EXPECT_EQ(e->GetPropertyValue(id, &v), S_OK);
    std::string out = v.vt == VT_BSTR ? from_wide(v.bstrVal) : "<not text>";
    VariantClear(&v);
    return out;
}

// Hands the VARIANT over without clearing it. That suits the number and boolean properties read
// through it, which own no memory; text goes through text_property.
VARIANT property(IRawElementProviderSimple* e, PROPERTYID id)
{
    VARIANT v;
    EXPECT_EQ(e->GetPropertyValue(id, &v), S_OK);
    return v;
}

// A real window in the place of the application's (message-only: the unit
// tests run without a display), with the tree of a headless frame of the
// accessibility screen published on its bridge.
class UiaProvider : public testing::Test {
protected:
    void SetUp() override
    {
        hwnd = CreateWindowExW(
            0, L"STATIC", L"test", 0, 300, 200, 800, 600, HWND_MESSAGE, nullptr, GetModuleHandleW(nullptr), nullptr);
        ASSERT_TRUE(hwnd);
        // A tree has to be on the bridge before the tests ask the root for its name or children.
        publish_frame();
        // The root works on the same bridge the fixture keeps, so what a test publishes or closes
        // there is what the providers see.
        root = Ref<IRawElementProviderSimple>(make_uia_root(hwnd, bridge));
        ASSERT_TRUE(root);
        fragment_root = query<IRawElementProviderFragmentRoot>(root.p, IID_IRawElementProviderFragmentRoot);
        ASSERT_TRUE(fragment_root);
    }
    void TearDown() override
    {
        // Null when a test has destroyed the window itself. The fixture's Refs are members, so
        // they are released only after this, with the window already gone.
        if (hwnd) DestroyWindow(hwnd);
    }

    // One frame of the screen with what assistive technology asked for.
    void publish_frame()
    {
        // Requests are handed over before the frame runs, so the widgets act on them in this frame
        // and the tree published at its end already shows the result.
        gui.context().queue_access_requests(bridge->take_requests());
        // std::ref makes the frame draw the fixture's own screen; a copy would keep its counters
        // and texts from the tests.
        auto out = gui.frame(std::ref(screen));
        // 1.5 is the scale from frame units to pixels: a widget 100 units wide is reported as 150
        // pixels.
        bridge->publish(ui::build_access_tree(out.accessibility, 1.5f, "Halvex Manager"));
    }

    // Takes one step in direction d, which may also lead to a parent or sibling. Navigate has to
    // return S_OK even when nothing lies that way; the empty Ref then marks the edge of the tree.
    Ref<IRawElementProviderFragment> child(NavigateDirection d, IRawElementProviderFragment* from)
    {
        Ref<IRawElementProviderFragment> r;
        EXPECT_EQ(from->Navigate(d, r.out()), S_OK);
        return r;
    }

    // The element named so, found by walking the root's children.
    Ref<IRawElementProviderSimple> element(std::string_view name)
    {
        auto root_fragment = query<IRawElementProviderFragment>(root.p, IID_IRawElementProviderFragment);
        // A raw pointer that owns one reference at a time; each way out of the loop releases it.
        IRawElementProviderFragment* at = nullptr;
        root_fragment->Navigate(NavigateDirection_FirstChild, &at);
        while (at) {
            auto simple = query<IRawElementProviderSimple>(at, IID_IRawElementProviderSimple);
            if (text_property(simple.p, UIA_NamePropertyId) == name) {
                at->Release();
                // The local Ref gives up its reference on return, so the returned one gets its own
                // through AddRef first.
                return Ref<IRawElementProviderSimple>(simple.p ? (simple->AddRef(), simple.p) : nullptr);
            }
            // The sibling is fetched before the current element is released, since the call still
            // needs it.
            IRawElementProviderFragment* next = nullptr;
            at->Navigate(NavigateDirection_NextSibling, &next);
            at->Release();
            at = next;
        }
        ADD_FAILURE() << "no element " << name;
        return {};
    }

    HeadlessGui gui;
    AccessScreen screen;
    std::shared_ptr<AccessibilityBridge> bridge = std::make_shared<AccessibilityBridge>();
    HWND hwnd = nullptr;
    Ref<IRawElementProviderSimple> root;
    Ref<IRawElementProviderFragmentRoot> fragment_root;
};

TEST_F(UiaProvider, TreeShapeNamesControlTypesAndStates)
{
    EXPECT_EQ(text_property(root.p, UIA_NamePropertyId), "Halvex Manager");
    struct Case {
        const char* name;
        int control_type;
        bool enabled;
    } cases[] = {
        { "Releases", 50020, true },
        { "Install", 50000, true },
        { "Remove", 50000, false },
        { "Automatic updates", 50002, true },
        { "Email", 50004, true },
        { "Password", 50004, true },
    };
    // Walked forwards from the first child; every child's parent is the root.
    auto root_fragment = query<IRawElementProviderFragment>(root.p, IID_IRawElementProviderFragment);
    // The walk follows the order of the table, so a widget that is missing, added or moved shows
    // up as a wrong name.
    auto at = child(NavigateDirection_FirstChild, root_fragment.p);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(at);
        auto simple = query<IRawElementProviderSimple>(at.p, IID_IRawElementProviderSimple);
        EXPECT_EQ(text_property(simple.p, UIA_NamePropertyId), c.name);
        VARIANT type = property(simple.p, UIA_ControlTypePropertyId);
        EXPECT_EQ(type.vt, VT_I4);
        EXPECT_EQ(type.lVal, c.control_type);
        VARIANT enabled = property(simple.p, UIA_IsEnabledPropertyId);
        EXPECT_EQ(enabled.vt, VT_BOOL);
        EXPECT_EQ(enabled.boolVal == VARIANT_TRUE, c.enabled);
        auto parent = child(NavigateDirection_Parent, at.p);
        // Only the type of the parent is checked: it has to answer for the fragment root
        // interface.
        EXPECT_TRUE(query<IRawElementProviderFragmentRoot>(parent.p, IID_IRawElementProviderFragmentRoot));
        EXPECT_FALSE(child(NavigateDirection_FirstChild, at.p));  // elements have no children
        Ref<IRawElementProviderFragment> next;
        EXPECT_EQ(at->Navigate(NavigateDirection_NextSibling, next.out()), S_OK);
        // The next sibling moves into at, and the element just checked moves into next, which
        // releases it at the end of the round. After the last child at is empty.
        std::swap(at.p, next.p);
    }
    EXPECT_FALSE(at);  // six and no more

    // Backwards from the last child ends at the first.
    auto last = child(NavigateDirection_LastChild, root_fragment.p);
    auto last_simple = query<IRawElementProviderSimple>(last.p, IID_IRawElementProviderSimple);
    EXPECT_EQ(text_property(last_simple.p, UIA_NamePropertyId), "Password");
    auto before = child(NavigateDirection_PreviousSibling, last.p);
    auto before_simple = query<IRawElementProviderSimple>(before.p, IID_IRawElementProviderSimple);
    EXPECT_EQ(text_property(before_simple.p, UIA_NamePropertyId), "Email");
    // The root ends the provider's own tree, so going up from it gives nothing.
    EXPECT_FALSE(child(NavigateDirection_Parent, root_fragment.p));
}

TEST_F(UiaProvider, RuntimeIdsBoundingRectanglesAndHitTestInScreenPixels)
{
    auto install = element("Install");
    auto fragment = query<IRawElementProviderFragment>(install.p, IID_IRawElementProviderFragment);
    // This frame is not published. It draws the same unchanged screen again, so its node gives the
    // id and bounds to compare with those the provider took from the published tree.
    test::FrameOutput shown = gui.frame(std::ref(screen));  // owns the nodes
    const ui::AccessNode* node = shown.node("Install");
    ASSERT_TRUE(node);

    // The runtime id is an array of two numbers, the append marker and then the node's id. With
    // the marker, UI Automation puts the window's own part in front. The caller owns the array and
    // destroys it.
    SAFEARRAY* ids = nullptr;
    ASSERT_EQ(fragment->GetRuntimeId(&ids), S_OK);
    ASSERT_TRUE(ids);
    LONG at = 0, first = 0, second = 0;
    SafeArrayGetElement(ids, &at, &first);
    at = 1;
    SafeArrayGetElement(ids, &at, &second);
    SafeArrayDestroy(ids);
    EXPECT_EQ(first, uia_append_runtime_id);
    // The array holds signed LONGs, so an id with its top bit set reads as negative; 0x80000001
    // comes back as -2147483647. The cast restores the unsigned value.
    EXPECT_EQ(static_cast<std::uint32_t>(second), node->id);

    POINT origin {};
    ClientToScreen(hwnd, &origin);
    UiaRect r {};
    ASSERT_EQ(fragment->get_BoundingRectangle(&r), S_OK);
    // Bounds are scaled first and then moved by the client area's place on the screen: with an
    // origin of 300 and min.x of 20, left is 300 + 30 = 330.
    EXPECT_DOUBLE_EQ(r.left, origin.x + node->min.x * 1.5);
    EXPECT_DOUBLE_EQ(r.top, origin.y + node->min.y * 1.5);
    EXPECT_DOUBLE_EQ(r.width, (node->max.x - node->min.x) * 1.5);
    EXPECT_DOUBLE_EQ(r.height, (node->max.y - node->min.y) * 1.5);

    Ref<IRawElementProviderFragment> hit;
    // Two pixels inside the corner, so that rounding at the edge cannot decide the hit.
    ASSERT_EQ(fragment_root->ElementProviderFromPoint(r.left + 2, r.top + 2, hit.out()), S_OK);
    ASSERT_TRUE(hit);
    auto hit_simple = query<IRawElementProviderSimple>(hit.p, IID_IRawElementProviderSimple);
    EXPECT_EQ(text_property(hit_simple.p, UIA_NamePropertyId), "Install");
    Ref<IRawElementProviderFragment> nothing;
    // 1190 pixels are about 793 frame units, where the screen has no element. A miss is S_OK with
    // a null result, not an error.
    EXPECT_EQ(fragment_root->ElementProviderFromPoint(origin.x + 1190, origin.y + 1190, nothing.out()), S_OK);
    EXPECT_FALSE(nothing);
}

TEST_F(UiaProvider, InvokePressesTheButtonInTheNextFrame)
{
    auto install = element("Install");
    Ref<IUnknown> pattern;
    ASSERT_EQ(install->GetPatternProvider(UIA_InvokePatternId, pattern.out()), S_OK);
    ASSERT_TRUE(pattern);
    auto invoke = query<IInvokeProvider>(pattern.p, iid_invoke_provider);
    ASSERT_TRUE(invoke);
    EXPECT_EQ(invoke->Invoke(), S_OK);
    EXPECT_EQ(screen.installs, 0);  // the UI thread applies it
    publish_frame();
    EXPECT_EQ(screen.installs, 1);
    // The first frame took the request off the bridge, so a further frame must not press the
    // button again.
    publish_frame();
    EXPECT_EQ(screen.installs, 1);

    // A disabled button refuses; a label offers no pattern at all.
    auto remove = element("Remove");
    auto remove_invoke = query<IInvokeProvider>(remove.p, iid_invoke_provider);
    // A disabled button still offers the interface; the refusal comes from Invoke itself, and the
    // frame that follows shows that nothing was queued.
    ASSERT_TRUE(remove_invoke);
    EXPECT_EQ(remove_invoke->Invoke(), uia_e_element_not_enabled);
    publish_frame();
    EXPECT_EQ(screen.removes, 0);
    auto label = element("Releases");
    Ref<IUnknown> none;
    // A pattern the element lacks is reported as S_OK with a null pointer, while asking for the
    // interface directly fails.
    EXPECT_EQ(label->GetPatternProvider(UIA_InvokePatternId, none.out()), S_OK);
    EXPECT_FALSE(none);
    EXPECT_FALSE(query<IInvokeProvider>(label.p, iid_invoke_provider));
}

TEST_F(UiaProvider, ToggleFlipsTheSwitch)
{
    // The element is a temporary that is released at the end of this statement; the pattern holds
    // a reference of its own and stays usable.
    auto toggle = query<IToggleProvider>(element("Automatic updates").p, iid_toggle_provider);
    ASSERT_TRUE(toggle);
    ToggleState state {};
    ASSERT_EQ(toggle->get_ToggleState(&state), S_OK);
    EXPECT_EQ(state, ToggleState::Off);
    EXPECT_EQ(toggle->Toggle(), S_OK);
    publish_frame();
    EXPECT_TRUE(screen.automatic);
    // The same pattern object, fetched before the frame, has to report the new state, so it reads
    // the tree published last and not a copy from its creation.
    ASSERT_EQ(toggle->get_ToggleState(&state), S_OK);
    EXPECT_EQ(state, ToggleState::On);
}

TEST_F(UiaProvider, ValueReadsAndSetsTheTextFieldButNeverThePassword)
{
    auto email = query<IValueProvider>(element("Email").p, iid_value_provider);
    ASSERT_TRUE(email);
    BSTR value = nullptr;
    // The caller owns the returned BSTR and frees it after each read.
    ASSERT_EQ(email->get_Value(&value), S_OK);
    EXPECT_EQ(from_wide(value), "ann@example.com");
    SysFreeString(value);
    BOOL read_only = TRUE;
    ASSERT_EQ(email->get_IsReadOnly(&read_only), S_OK);
    EXPECT_FALSE(read_only);

    EXPECT_EQ(email->SetValue(L"b\u00f6@example.org"), S_OK);
    publish_frame();
    // The o with diaeresis is one UTF-16 unit, 00F6, and has to arrive as the two UTF-8 bytes C3
    // B6; the read afterwards shows the way back.
    EXPECT_EQ(screen.email, "b\xc3\xb6@example.org");
    ASSERT_EQ(email->get_Value(&value), S_OK);
    EXPECT_EQ(from_wide(value), "b\xc3\xb6@example.org");
    SysFreeString(value);
    EXPECT_EQ(email->SetValue(nullptr), E_INVALIDARG);
    // D800 is the first half of a surrogate pair with no second half, so the text is not valid
    // UTF-16 and has no UTF-8 form.
    const wchar_t lone_surrogate[] = { 0xD800, 0 };
    EXPECT_EQ(email->SetValue(lone_surrogate), E_INVALIDARG);

    auto password_element = element("Password");
    VARIANT secret = property(password_element.p, UIA_IsPasswordPropertyId);
    EXPECT_EQ(secret.boolVal, VARIANT_TRUE);
    auto password = query<IValueProvider>(password_element.p, iid_value_provider);
    ASSERT_EQ(password->get_Value(&value), S_OK);
    EXPECT_EQ(from_wide(value), "");
    SysFreeString(value);
}

TEST_F(UiaProvider, FocusIsReportedAndSetThroughTheRoot)
{
    Ref<IRawElementProviderFragment> focus;
    ASSERT_EQ(fragment_root->GetFocus(focus.out()), S_OK);
    EXPECT_FALSE(focus);  // nothing has keyboard focus yet
    auto install = query<IRawElementProviderFragment>(element("Install").p, IID_IRawElementProviderFragment);
    EXPECT_EQ(install->SetFocus(), S_OK);
    // The first frame takes the focus request to the GUI; the second publishes a tree built after
    // that frame has ended.
    publish_frame();
    publish_frame();
    // The first GetFocus left the Ref empty, so its slot can be filled again without losing a
    // reference.
    ASSERT_EQ(fragment_root->GetFocus(focus.out()), S_OK);
    ASSERT_TRUE(focus);
    auto simple = query<IRawElementProviderSimple>(focus.p, IID_IRawElementProviderSimple);
    EXPECT_EQ(text_property(simple.p, UIA_NamePropertyId), "Install");
    VARIANT has = property(simple.p, UIA_HasKeyboardFocusPropertyId);
    EXPECT_EQ(has.boolVal, VARIANT_TRUE);
}

TEST_F(UiaProvider, ElementGoneFromTheFrameIsNotAvailable)
{
    auto install = element("Install");
    auto invoke = query<IInvokeProvider>(install.p, iid_invoke_provider);
    // The test still holds its references, so the objects stay alive while the node they stand for
    // is gone from the tree.
    bridge->publish({ "Halvex Manager", {} });  // a frame without it
    VARIANT v;
    EXPECT_EQ(install->GetPropertyValue(UIA_NamePropertyId, &v), not_available);
    EXPECT_EQ(invoke->Invoke(), not_available);
    // A refused Invoke must leave nothing behind, or a later frame would be asked to press a
    // button that no longer exists.
    EXPECT_TRUE(bridge->take_requests().empty());
}

TEST_F(UiaProvider, ProvidersOutlivingTheirWindowAreNotAvailable)
{
    // The interfaces are all fetched while the window exists, as an automation client would hold
    // them when the window closes.
    auto install = element("Install");
    auto fragment = query<IRawElementProviderFragment>(install.p, IID_IRawElementProviderFragment);
    auto invoke = query<IInvokeProvider>(install.p, iid_invoke_provider);
    auto root_fragment = query<IRawElementProviderFragment>(root.p, IID_IRawElementProviderFragment);
    ASSERT_TRUE(DestroyWindow(hwnd));
    // Cleared so that TearDown does not destroy the window a second time.
    hwnd = nullptr;

    VARIANT v;
    EXPECT_EQ(install->GetPropertyValue(UIA_NamePropertyId, &v), not_available);
    EXPECT_EQ(root->GetPropertyValue(UIA_NamePropertyId, &v), not_available);
    UiaRect r;
    EXPECT_EQ(fragment->get_BoundingRectangle(&r), not_available);
    Ref<IRawElementProviderFragment> next;
    EXPECT_EQ(root_fragment->Navigate(NavigateDirection_FirstChild, next.out()), not_available);
    // A failed call has to leave the out pointer null, since the Ref would release whatever was
    // written there.
    EXPECT_FALSE(next);
    EXPECT_EQ(invoke->Invoke(), not_available);
    EXPECT_TRUE(bridge->take_requests().empty());
}

TEST_F(UiaProvider, ClosedBridgeIsNotAvailableEvenWithTheWindowThere)
{
    auto install = element("Install");
    // Only the bridge is closed and the window stays, so this refusal does not depend on the
    // window being gone.
    bridge->close();
    VARIANT v;
    EXPECT_EQ(install->GetPropertyValue(UIA_ControlTypePropertyId, &v), not_available);
    Ref<IRawElementProviderFragment> focus;
    EXPECT_EQ(fragment_root->GetFocus(focus.out()), not_available);
}

}  // namespace
}  // namespace halvex::platform::win32

#endif
