#pragma once
// The native window of the GUI shell: an undecorated top-level window with an
// OpenGL 3 context, the toolkit's platform backend feeding it input, and the
// window commands of our own title bar. GLFW on POSIX, Win32 + WGL on Windows.
// Opened, used and closed on the UI thread, with the toolkit's context
// current; only the waker may be called from other threads.

#include "base/io_error.hpp"
#include "platform/accessibility.hpp"
#include "platform/window_edge.hpp"
#include "platform/window_placement.hpp"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace halvex::platform {

struct GuiWindowOptions {
    std::string title;
    std::string app_id;
    int icon_width = 0, icon_height = 0;
    std::vector<std::uint8_t> icon_rgba;  // straight alpha, rows top to bottom
    int width = 0, height = 0;  // inner size in logical pixels
    int min_width = 0, min_height = 0;
    bool decorated = true;
};

// What woke wait_events: input (pointer, keys, wheel), which the toolkit
// follows over a few frames, or damage to the window (exposed, resized,
// focus changed), which one frame repairs.
struct WindowWake {
    bool input = false;
    bool damaged = false;
};

// What of the back buffer can be relied on once a frame is shown: where it
// keeps the frame, or parts of it can be shown alone, a frame that changes a
// few pixels fills only those. With a software renderer, filling the whole
// buffer is most of what a frame costs.
enum class Presentation {
    Whole,  // after a swap the back buffer holds nothing usable
    Kept,  // swaps copy: the back buffer still holds the frame shown
    Rectangles,  // show_rectangles shows parts of it; the rest of the window stays
};

class GuiWindow {
public:
    virtual ~GuiWindow() = default;

    // Waits until an event arrives, the waker is called or the time-out ends
    // (no time-out: no limit).
    virtual WindowWake wait_events(std::optional<std::chrono::nanoseconds> timeout) = 0;
    // Wakes wait_events from any thread; valid while the window lives.
    virtual std::function<void()> waker() = 0;
    // Called when the window must be drawn while wait_events cannot return
    // (the system's own move or resize loop).
    virtual void set_redraw(std::function<void()> redraw) = 0;

    virtual bool close_requested() const = 0;
    virtual void new_frame() = 0;  // the toolkit's platform backend
    virtual int framebuffer_width() const = 0;
    virtual int framebuffer_height() const = 0;
    virtual float content_scale() const = 0;  // physical pixels per logical pixel
    // Shows the frame; waits for the display's refresh where the driver
    // syncs swaps to it.
    virtual void swap_buffers() = 0;
    virtual Presentation presentation() const { return Presentation::Whole; }
    // Shows only these rectangles of the back buffer, at once (Rectangles
    // windows; others show the whole buffer). In the buffer's pixels, counted
    // from its bottom left as OpenGL counts them.
    virtual void show_rectangles(const std::vector<PixelRect>&) { swap_buffers(); }
    virtual std::optional<bool> maximized() const = 0;
    virtual bool focused() const = 0;

    virtual void close() = 0;
    virtual void begin_move() = 0;  // follows the pointer until the primary button is up
    virtual void begin_resize(WindowEdge edge) = 0;
    virtual void set_maximized(bool on) = 0;
    virtual void set_minimized(bool on) = 0;

    // Where the shell publishes each frame's accessibility tree and finds the
    // requests of assistive technology; nullptr where the window serves none.
    virtual std::shared_ptr<AccessibilityBridge> accessibility() { return nullptr; }
};

IoResult<std::unique_ptr<GuiWindow>> open_gui_window(const GuiWindowOptions& options);

}  // namespace halvex::platform
