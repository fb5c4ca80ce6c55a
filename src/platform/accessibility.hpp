#pragma once
// The accessibility tree as the window serves it to assistive technology: a
// plain value the GUI shell publishes after each frame, and the requests
// (press, toggle, set text, focus) that assistive technology makes from its
// own threads, which the next frame applies. Both sides meet in one bridge
// under a mutex.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace halvex::platform {

enum class AccessibleRole : std::uint8_t { Button, CheckBox, TextInput, Label, Image, ProgressBar, MenuItem };

// In physical pixels of the window's client area.
struct AccessibleRect {
    double left = 0, top = 0, right = 0, bottom = 0;
    bool operator==(const AccessibleRect&) const = default;
};

struct AccessibleElement {
    std::uint32_t key = 0;  // the same across frames for the same widget; never 0
    std::uint32_t widget = 0;  // what requests name; 0 when it takes none
    AccessibleRole role = AccessibleRole::Label;
    std::string name;
    AccessibleRect rect;
    bool enabled = true;
    bool focused = false;  // keyboard focus
    std::optional<bool> checked;
    std::string value;  // a text field's text; empty for a secret one
    bool secret = false;  // a password field
    bool operator==(const AccessibleElement&) const = default;
};

// The window is the root; the elements are its children in drawing order.
struct AccessibleTree {
    std::string name;
    std::vector<AccessibleElement> elements;

    const AccessibleElement* find(std::uint32_t key) const;
    std::optional<std::size_t> index_of(std::uint32_t key) const;
    // The key of the element with keyboard focus; 0 for none.
    std::uint32_t focused() const;
};

enum class AccessRequestKind : std::uint8_t { Invoke, Toggle, SetValue, Focus };

struct AccessRequest {
    std::uint32_t widget = 0;
    AccessRequestKind kind = AccessRequestKind::Invoke;
    std::string value;  // SetValue's text
    bool operator==(const AccessRequest&) const = default;
};

class AccessibilityBridge {
public:
    // Requests beyond this many between two frames are refused.
    static constexpr std::size_t max_pending = 64;

    // The UI thread's side.
    void publish(AccessibleTree tree);
    std::vector<AccessRequest> take_requests();
    // Called (outside the lock) after each accepted request, to get a frame.
    void set_waker(std::function<void()> wake);
    // Called (outside the lock) by publish when keyboard focus moved, with the
    // newly focused key (0: none).
    void set_focus_observer(std::function<void(std::uint32_t)> observer);
    // The window is gone: nothing is served or accepted any more.
    void close();

    // Any thread. nullptr once closed.
    std::shared_ptr<const AccessibleTree> tree() const;
    // False when closed or too many requests wait.
    bool post(AccessRequest request);
    bool is_open() const;

private:
    mutable std::mutex mutex_;
    std::shared_ptr<const AccessibleTree> tree_ = std::make_shared<const AccessibleTree>();
    std::vector<AccessRequest> requests_;
    std::function<void()> wake_;
    std::function<void(std::uint32_t)> focus_observer_;
    bool open_ = true;
};

}  // namespace halvex::platform
