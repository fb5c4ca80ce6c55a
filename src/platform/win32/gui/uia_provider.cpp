/*
 * Lets screen readers and other UI Automation clients walk, read and operate the window's widgets.
 * A WM_GETOBJECT message leads to a root object with key 0, and from there clients reach further
 * objects by navigating, by hit testing or by asking for the focus. An object stores no widget
 * data: it holds a window handle, a shared bridge and a key, and looks its element up in the
 * latest published tree on each query. Reads are answered straight from that tree, while actions
 * such as invoke, toggle, set value and focus are checked against it and then posted to the
 * bridge. Objects are reference counted and may outlive the window.
 */
#include "platform/win32/gui/uia_provider.hpp"

#include "base/utf.hpp"
#include "platform/uia_tree.hpp"
#include "platform/win32/errors.hpp"

#include <atomic>
#include <new>
#include <oleauto.h>
#include <string>
#include <uiautomationclient.h>

namespace halvex::platform::win32 {

// A const at namespace scope is normally private to its source file; the extern declarations in
// the header are what give these three external linkage, so the header has to stay included above
// them.
const IID iid_invoke_provider = { 0x54fcb24b, 0xe18e, 0x47a2, { 0xb4, 0xd3, 0xec, 0xcb, 0xe7, 0x75, 0x99, 0xa2 } };
const IID iid_toggle_provider = { 0x56d00bd0, 0xc4f4, 0x433c, { 0xa8, 0x36, 0x1a, 0x52, 0xa5, 0x7e, 0x08, 0x92 } };
const IID iid_value_provider = { 0xc7935180, 0x6fb3, 0x4201, { 0xb1, 0x74, 0x7d, 0xf7, 0x3a, 0xdb, 0xf6, 0x4a } };

namespace {

constexpr EVENTID focus_changed_event = 20005;

// UIAutomationCore.dll has no import library here: its entry points are
// looked up once.
struct UiaFunctions {
    // A pointer stays null when the library or the entry point is missing, so callers test the one
    // they need before calling through it.
    LRESULT(WINAPI* return_provider)(HWND, WPARAM, LPARAM, IRawElementProviderSimple*) = nullptr;
    HRESULT(WINAPI* host_from_hwnd)(HWND, IRawElementProviderSimple**) = nullptr;
    HRESULT(WINAPI* raise_event)(IRawElementProviderSimple*, EVENTID) = nullptr;
    BOOL(WINAPI* clients_listening)() = nullptr;
};

template <typename F> void look_up(HMODULE module, const char* name, F& out)
{
    // GetProcAddress yields a generic function pointer, or null for an unknown name; F is deduced
    // from the field passed in, so the field's declared signature is the one the call will use.
    // Nothing checks it against the real function.
    out = reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

const UiaFunctions& uia()
{
    // Initialising a function-local static is thread-safe, so the first caller on whichever thread
    // does the loading and the others wait for it. The module is not freed, because the stored
    // pointers lead into it.
    static const UiaFunctions functions = [] {
        UiaFunctions f;
        HMODULE module = LoadLibraryW(L"UIAutomationCore.dll");
        if (!module) return f;
        look_up(module, "UiaReturnRawElementProvider", f.return_provider);
        look_up(module, "UiaHostProviderFromHwnd", f.host_from_hwnd);
        look_up(module, "UiaRaiseAutomationEvent", f.raise_event);
        look_up(module, "UiaClientsAreListening", f.clients_listening);
        return f;
    }();
    return functions;
}

HRESULT refusal_result(uia::Refusal refusal)
{
    switch (refusal) {
    case uia::Refusal::None:
        return S_OK;
    case uia::Refusal::NotAvailable:
        return uia_e_element_not_available;
    case uia::Refusal::NotEnabled:
        return uia_e_element_not_enabled;
    case uia::Refusal::NotSupported:
        return uia_e_not_supported;
    }
    // Reached when the value matches no enumerator; a new kind of refusal needs its own case to
    // avoid this general failure.
    return E_FAIL;
}

void set_bool(VARIANT* out, bool value)
{
    out->vt = VT_BOOL;
    // VARIANT_TRUE is -1, with all bits set, not 1, so a C++ bool must not be assigned to boolVal
    // directly.
    out->boolVal = value ? VARIANT_TRUE : VARIANT_FALSE;
}

void set_int(VARIANT* out, int value)
{
    out->vt = VT_I4;
    out->lVal = value;
}

HRESULT set_text(VARIANT* out, std::string_view text)
{
    // SysAllocString copies the characters, so the temporary wide string may die at the end of
    // this line. The copy then belongs to whoever clears the VARIANT; on failure the VARIANT keeps
    // the type it had.
    BSTR b = SysAllocString(to_wide(text).c_str());
    if (!b) return E_OUTOFMEMORY;
    out->vt = VT_BSTR;
    out->bstrVal = b;
    return S_OK;
}

// One class for the root (key 0) and every element: the root adds the
// fragment root, elements the patterns of their role.
class Element final : public IRawElementProviderSimple,
                      public IRawElementProviderFragment,
                      public IRawElementProviderFragmentRoot,
                      public IInvokeProvider,
                      public IToggleProvider,
                      public IValueProvider {
public:
    Element(HWND hwnd, std::shared_ptr<AccessibilityBridge> bridge, std::uint32_t key)
        : hwnd_(hwnd)
        , bridge_(std::move(bridge))
        , key_(key)
    {
    }

    // IUnknown
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override
    {
        if (!out) return E_POINTER;
        *out = nullptr;
        // IUnknown is reached through six bases, so a direct cast would be ambiguous. COM also
        // requires the same IUnknown pointer from each query on one object, which the fixed route
        // through IRawElementProviderSimple gives. The other casts matter too: each base has its
        // own address inside the object.
        if (iid == IID_IUnknown || iid == IID_IRawElementProviderSimple)
            *out = static_cast<IRawElementProviderSimple*>(this);
        else if (iid == IID_IRawElementProviderFragment)
            *out = static_cast<IRawElementProviderFragment*>(this);
        else if (iid == IID_IRawElementProviderFragmentRoot && key_ == 0)
            *out = static_cast<IRawElementProviderFragmentRoot*>(this);
        else if (iid == iid_invoke_provider && offers(uia::pattern::invoke))
            *out = static_cast<IInvokeProvider*>(this);
        else if (iid == iid_toggle_provider && offers(uia::pattern::toggle))
            *out = static_cast<IToggleProvider*>(this);
        else if (iid == iid_value_provider && offers(uia::pattern::value))
            *out = static_cast<IValueProvider*>(this);
        else
            return E_NOINTERFACE;
        // The caller receives a counted reference. The E_NOINTERFACE path returns before this with
        // the output null, so a failed query leaves the count as it was.
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
    ULONG STDMETHODCALLTYPE Release() override
    {
        // The count is kept in a local because the object, refs_ included, is gone after the
        // delete. The atomic decrement lets exactly one thread see zero.
        ULONG left = --refs_;
        if (left == 0) delete this;
        return left;
    }

    // IRawElementProviderSimple
    HRESULT STDMETHODCALLTYPE get_ProviderOptions(ProviderOptions* out) override
    {
        if (!out) return E_POINTER;
        *out = ProviderOptions_ServerSideProvider;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetPatternProvider(PATTERNID id, IUnknown** out) override
    {
        if (!out) return E_POINTER;
        *out = nullptr;
        auto tree = live();
        if (!tree) return not_available();
        const IID* iid = id == uia::pattern::invoke ? &iid_invoke_provider
            : id == uia::pattern::toggle            ? &iid_toggle_provider
            : id == uia::pattern::value             ? &iid_value_provider
                                                    : nullptr;
        // On failure QueryInterface leaves the output null, so both outcomes return S_OK and the
        // pointer alone tells them apart. Writing through IUnknown** works because each pattern
        // interface derives singly from IUnknown.
        if (iid && SUCCEEDED(QueryInterface(*iid, reinterpret_cast<void**>(out)))) return S_OK;
        return S_OK;  // no such pattern: a null provider
    }
    HRESULT STDMETHODCALLTYPE GetPropertyValue(PROPERTYID id, VARIANT* out) override
    {
        if (!out) return E_POINTER;
        // Done before the first possible return, so that the caller holds a valid VT_EMPTY value
        // even when the element is gone.
        VariantInit(out);
        auto tree = live();
        if (!tree) return not_available();
        // The root has no entry of its own to dereference, so it is handled before find(): it
        // reports the tree's name and leaves other properties empty.
        if (key_ == 0) return id == UIA_NamePropertyId ? set_text(out, tree->name) : S_OK;
        return element_property(*tree->find(key_), id, out);
    }
    HRESULT STDMETHODCALLTYPE get_HostRawElementProvider(IRawElementProviderSimple** out) override
    {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (!live()) return not_available();
        // The host provider ties the root to the real window, letting the system supply the
        // window's own properties. Elements inside return S_OK with null, which says that they
        // have no window of their own.
        if (key_ == 0 && uia().host_from_hwnd) return uia().host_from_hwnd(hwnd_, out);
        return S_OK;
    }

    // IRawElementProviderFragment
    HRESULT STDMETHODCALLTYPE Navigate(NavigateDirection direction, IRawElementProviderFragment** out) override
    {
        if (!out) return E_POINTER;
        *out = nullptr;
        auto tree = live();
        if (!tree) return not_available();
        auto to = uia::navigate(*tree, { key_ }, static_cast<uia::Direction>(direction));
        if (to) *out = static_cast<IRawElementProviderFragment*>(make(to->key));
        // No neighbour in that direction is a normal answer, S_OK with null; a neighbour that
        // could not be allocated is an error.
        return to && !*out ? E_OUTOFMEMORY : S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetRuntimeId(SAFEARRAY** out) override
    {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (!live()) return not_available();
        if (key_ == 0) return S_OK;  // the window's own identifier stands for the root
        SAFEARRAY* ids = SafeArrayCreateVector(VT_I4, 0, 2);
        if (!ids) return E_OUTOFMEMORY;
        // The first number tells the system to put the window's own identifier in front, so the
        // key needs to be unique within this window only. The element with key 7 gives { 3, 7 }.
        LONG at = 0, first = uia_append_runtime_id, second = static_cast<LONG>(key_);
        SafeArrayPutElement(ids, &at, &first);
        at = 1;
        SafeArrayPutElement(ids, &at, &second);
        *out = ids;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_BoundingRectangle(UiaRect* out) override
    {
        if (!out) return E_POINTER;
        *out = {};
        auto tree = live();
        if (!tree) return not_available();
        if (key_ == 0) return S_OK;  // the host gives the window's
        // The origin starts as client point (0, 0) and becomes its screen position, since the
        // tree's rectangles are relative to the client area and clients expect screen coordinates.
        POINT origin {};
        ClientToScreen(hwnd_, &origin);
        auto r = uia::to_screen(tree->find(key_)->rect, origin.x, origin.y);
        *out = { r.left, r.top, r.width, r.height };
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetEmbeddedFragmentRoots(SAFEARRAY** out) override
    {
        if (!out) return E_POINTER;
        *out = nullptr;
        return live() ? S_OK : not_available();
    }
    HRESULT STDMETHODCALLTYPE SetFocus() override
    {
        // There is no element with key 0 to check a request against, so focusing the root is
        // accepted without posting anything.
        if (key_ == 0) return live() ? S_OK : not_available();
        return request(AccessRequestKind::Focus, {});
    }
    HRESULT STDMETHODCALLTYPE get_FragmentRoot(IRawElementProviderFragmentRoot** out) override
    {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (!live()) return not_available();
        *out = static_cast<IRawElementProviderFragmentRoot*>(make(0));
        return *out ? S_OK : E_OUTOFMEMORY;
    }

    // IRawElementProviderFragmentRoot
    HRESULT STDMETHODCALLTYPE ElementProviderFromPoint(double x, double y, IRawElementProviderFragment** out) override
    {
        if (!out) return E_POINTER;
        *out = nullptr;
        auto tree = live();
        if (!tree) return not_available();
        POINT origin {};
        ClientToScreen(hwnd_, &origin);
        // The reverse of get_BoundingRectangle: with the client area at (100, 50), the screen
        // point (130, 90) is looked up as (30, 40). Key 0 means that no element was hit, and the
        // output stays null.
        std::uint32_t key = uia::element_at(*tree, x - origin.x, y - origin.y);
        if (key) *out = static_cast<IRawElementProviderFragment*>(make(key));
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetFocus(IRawElementProviderFragment** out) override
    {
        if (!out) return E_POINTER;
        *out = nullptr;
        auto tree = live();
        if (!tree) return not_available();
        std::uint32_t key = tree->focused();
        if (key) *out = static_cast<IRawElementProviderFragment*>(make(key));
        return S_OK;
    }

    // Patterns
    HRESULT STDMETHODCALLTYPE Invoke() override { return request(AccessRequestKind::Invoke, {}); }
    HRESULT STDMETHODCALLTYPE Toggle() override { return request(AccessRequestKind::Toggle, {}); }
    HRESULT STDMETHODCALLTYPE get_ToggleState(ToggleState* out) override
    {
        if (!out) return E_POINTER;
        auto tree = live();
        if (!tree) return not_available();
        const auto& checked = tree->find(key_)->checked;
        *out = !checked ? ToggleState::Indeterminate : *checked ? ToggleState::On : ToggleState::Off;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetValue(LPCWSTR value) override
    {
        if (!value) return E_INVALIDARG;
        // Text that cannot be converted to UTF-8 is refused here, before a request exists.
        auto text = utf16_text(value);
        if (!text) return E_INVALIDARG;
        return request(AccessRequestKind::SetValue, std::move(*text));
    }
    HRESULT STDMETHODCALLTYPE get_Value(BSTR* out) override
    {
        if (!out) return E_POINTER;
        *out = nullptr;
        auto tree = live();
        if (!tree) return not_available();
        *out = SysAllocString(to_wide(tree->find(key_)->value).c_str());
        return *out ? S_OK : E_OUTOFMEMORY;
    }
    HRESULT STDMETHODCALLTYPE get_IsReadOnly(BOOL* out) override
    {
        if (!out) return E_POINTER;
        auto tree = live();
        if (!tree) return not_available();
        *out = tree->find(key_)->enabled ? FALSE : TRUE;
        return S_OK;
    }

private:
    // Private, so an Element cannot live on the stack or be deleted from outside; Release is the
    // way it ends.
    ~Element() = default;

    static HRESULT not_available() { return uia_e_element_not_available; }

    // The published tree while the window lives and still holds this element.
    std::shared_ptr<const AccessibleTree> live() const
    {
        // Clients in other processes can hold this object after the window has been destroyed, so
        // the handle is tested on each call.
        if (!IsWindow(hwnd_)) return nullptr;
        auto tree = bridge_->tree();
        // Because of this check, callers holding the returned tree may dereference find(key_) for
        // a non-zero key without testing it. They must keep the shared pointer while they use the
        // element: the tree may be replaced by a newer one meanwhile.
        if (!tree || (key_ != 0 && !tree->find(key_))) return nullptr;
        return tree;
    }

    bool offers(int pattern_id) const
    {
        // The answer follows the element's current role, so an element that has left the tree
        // offers no patterns.
        auto tree = bridge_->tree();
        const AccessibleElement* e = tree ? tree->find(key_) : nullptr;
        return e && uia::offers_pattern(e->role, pattern_id);
    }

    // The new object starts with a count of one, and that reference passes to whoever receives the
    // pointer. Two calls for the same key give two objects; the runtime identifier is what marks
    // them as the same element.
    Element* make(std::uint32_t key) const { return new (std::nothrow) Element(hwnd_, bridge_, key); }

    HRESULT element_property(const AccessibleElement& e, PROPERTYID id, VARIANT* out) const
    {
        switch (id) {
        case UIA_ControlTypePropertyId:
            set_int(out, uia::control_type_of(e.role));
            return S_OK;
        case UIA_NamePropertyId:
            return set_text(out, e.name);
        case UIA_AutomationIdPropertyId:
            return set_text(out, std::to_string(e.key));
        case UIA_IsEnabledPropertyId:
            set_bool(out, e.enabled);
            return S_OK;
        case UIA_HasKeyboardFocusPropertyId:
            set_bool(out, e.focused);
            return S_OK;
        case UIA_IsKeyboardFocusablePropertyId:
            set_bool(out, e.enabled && e.widget != 0);
            return S_OK;
        case UIA_IsPasswordPropertyId:
            set_bool(out, e.secret);
            return S_OK;
        default:
            return S_OK;  // VT_EMPTY: the system's default
        }
    }

    HRESULT request(AccessRequestKind kind, std::string value)
    {
        auto tree = live();
        if (!tree) return not_available();
        AccessRequest r;
        // The request is filled from the tree as it is now, and a refusal is returned before
        // anything is posted. S_OK from here means that the bridge accepted the request.
        auto refusal = uia::check_request(tree->find(key_), kind, std::move(value), &r);
        if (refusal != uia::Refusal::None) return refusal_result(refusal);
        return bridge_->post(std::move(r)) ? S_OK : not_available();
    }

    static std::optional<std::string> utf16_text(LPCWSTR value)
    {
        std::wstring_view w(value);
        // wchar_t has 16 bits on Windows, so the same memory can be viewed as UTF-16 units without
        // a copy.
        std::u16string_view units(reinterpret_cast<const char16_t*>(w.data()), w.size());
        return utf16_to_utf8(units);
    }

    // Starts at one for the creator, so code that makes an Element must either hand it on or call
    // Release. Atomic because calls may come from several threads.
    std::atomic<ULONG> refs_ { 1 };
    HWND hwnd_;
    std::shared_ptr<AccessibilityBridge> bridge_;
    std::uint32_t key_;
};

}  // namespace

IRawElementProviderSimple* make_uia_root(HWND hwnd, std::shared_ptr<AccessibilityBridge> bridge)
{
    auto* root = new (std::nothrow) Element(hwnd, std::move(bridge), 0);
    return root ? static_cast<IRawElementProviderSimple*>(root) : nullptr;
}

std::optional<LRESULT> answer_get_object(
    HWND hwnd, WPARAM wparam, LPARAM lparam, const std::shared_ptr<AccessibilityBridge>& bridge)
{
    // The identifier is compared as 32 bits: on 64-bit Windows it may arrive without sign
    // extension, as 0xFFFFFFE7, which the cast turns into -25. After nullopt the window procedure
    // falls back to the default handling.
    if (static_cast<LONG>(lparam) != uia_root_object_id || !uia().return_provider || !bridge->is_open())
        return std::nullopt;
    IRawElementProviderSimple* root = make_uia_root(hwnd, bridge);
    if (!root) return std::nullopt;
    LRESULT result = uia().return_provider(hwnd, wparam, lparam, root);
    // Drops the creation reference; the system has taken its own if it keeps the provider.
    root->Release();
    return result;
}

void disconnect_uia(HWND hwnd)
{
    // A null provider with zero parameters is the agreed form for telling the system to release
    // what it holds for this window.
    if (uia().return_provider) uia().return_provider(hwnd, 0, 0, nullptr);
}

void raise_focus_changed(HWND hwnd, const std::shared_ptr<AccessibilityBridge>& bridge, std::uint32_t key)
{
    // Key 0 means that no element has the focus. If the listening test itself is missing from the
    // library, the event is raised anyway; otherwise nothing is allocated while no client listens.
    if (!key || !uia().raise_event || (uia().clients_listening && !uia().clients_listening())) return;
    auto* element = new (std::nothrow) Element(hwnd, bridge, key);
    if (!element) return;
    uia().raise_event(element, focus_changed_event);
    element->Release();
}

}  // namespace halvex::platform::win32
