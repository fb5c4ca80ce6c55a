#pragma once
// The window's UI Automation provider: COM objects of our own over the
// accessibility tree the shell publishes each frame. They are free-threaded
// (each call reads the published copy under the bridge's lock) and answer
// "element not available" once the window or their element is gone.

#include "platform/accessibility.hpp"

#include <windows.h>

#include <memory>
#include <ole2.h>
#include <uiautomationcore.h>

namespace halvex::platform::win32 {

// From the system's automation API, whose header here does not compile as
// C++ (a parameter named "new").
inline const HRESULT uia_e_element_not_enabled = static_cast<HRESULT>(0x80040200);
inline const HRESULT uia_e_element_not_available = static_cast<HRESULT>(0x80040201);
inline const HRESULT uia_e_not_supported = static_cast<HRESULT>(0x80040204);
inline constexpr int uia_append_runtime_id = 3;
inline constexpr LONG uia_root_object_id = -25;

// The control pattern interfaces, which this system's headers lack; their
// layouts and identifiers are those of the system's own.
enum class ToggleState : int { Off = 0, On = 1, Indeterminate = 2 };

struct IInvokeProvider : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE Invoke() = 0;
};
struct IToggleProvider : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE Toggle() = 0;
    virtual HRESULT STDMETHODCALLTYPE get_ToggleState(ToggleState* state) = 0;
};
struct IValueProvider : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE SetValue(LPCWSTR value) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Value(BSTR* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_IsReadOnly(BOOL* read_only) = 0;
};
extern const IID iid_invoke_provider;
extern const IID iid_toggle_provider;
extern const IID iid_value_provider;

// The provider of the window itself, the fragment root; a new reference.
IRawElementProviderSimple* make_uia_root(HWND hwnd, std::shared_ptr<AccessibilityBridge> bridge);

// WM_GETOBJECT: the root provider handed to the system for its own object
// identifier; nullopt for other identifiers or without UI Automation.
std::optional<LRESULT> answer_get_object(
    HWND hwnd, WPARAM wparam, LPARAM lparam, const std::shared_ptr<AccessibilityBridge>& bridge);

// The window is going: the system lets go of its providers.
void disconnect_uia(HWND hwnd);

// Tells listening clients that keyboard focus moved to the element.
void raise_focus_changed(HWND hwnd, const std::shared_ptr<AccessibilityBridge>& bridge, std::uint32_t key);

}  // namespace halvex::platform::win32
