// The native window on POSIX systems: GLFW with an OpenGL 3 context. GLFW has
// no system move or resize loop to hand over to, so the window follows the
// pointer itself while the primary button is held.

#include "platform/gui_window.hpp"
#include "platform/window_placement.hpp"

#include <GLFW/glfw3.h>
#include <algorithm>
#include <cmath>
#include <imgui.h>
#include <imgui_impl_glfw.h>

// GLFW's native access to the X display and the window's GLX drawable,
// declared here: its header needs X headers nothing else of ours does.
extern "C" {
struct _XDisplay;
_XDisplay* glfwGetX11Display(void);
unsigned long glfwGetGLXWindow(GLFWwindow* window);
}

namespace halvex::platform {
namespace {

PixelRect work_area_of(GLFWmonitor* monitor)
{
    PixelRect r;
    if (monitor) glfwGetMonitorWorkarea(monitor, &r.x, &r.y, &r.width, &r.height);
    return r;
}

// The work area of the monitor holding the point, else of the primary one.
PixelRect work_area_at(int x, int y)
{
    int count = 0;
    GLFWmonitor** monitors = glfwGetMonitors(&count);
    for (int i = 0; i < count; ++i) {
        int mx = 0, my = 0;
        glfwGetMonitorPos(monitors[i], &mx, &my);
        const GLFWvidmode* mode = glfwGetVideoMode(monitors[i]);
        if (mode && x >= mx && y >= my && x < mx + mode->width && y < my + mode->height)
            return work_area_of(monitors[i]);
    }
    return work_area_of(glfwGetPrimaryMonitor());
}

// Copies a rectangle of the back buffer to the window and leaves the buffer
// as it was (GLX_MESA_copy_sub_buffer).
using CopySubBuffer = void (*)(_XDisplay*, unsigned long, int, int, int, int);

class GlfwWindow final : public GuiWindow {
public:
    GlfwWindow(GLFWwindow* window, LogicalSize minimum)
        : window_(window)
        , minimum_(minimum)
    {
        glfwSetWindowUserPointer(window_, this);
        // Installed before the toolkit's own, which chain to them.
        glfwSetCursorPosCallback(window_, [](GLFWwindow* w, double x, double y) { self(w)->on_pointer(x, y); });
        glfwSetMouseButtonCallback(window_, [](GLFWwindow* w, int, int, int) { self(w)->wake_.input = true; });
        glfwSetScrollCallback(window_, [](GLFWwindow* w, double, double) { self(w)->wake_.input = true; });
        glfwSetKeyCallback(window_, [](GLFWwindow* w, int, int, int, int) { self(w)->wake_.input = true; });
        glfwSetCharCallback(window_, [](GLFWwindow* w, unsigned) { self(w)->wake_.input = true; });
        // The window appearing under a pointer that stays put is no input.
        glfwSetCursorEnterCallback(window_, [](GLFWwindow* w, int) { self(w)->wake_.damaged = true; });
        glfwSetWindowFocusCallback(window_, [](GLFWwindow* w, int) { self(w)->wake_.damaged = true; });
        glfwSetFramebufferSizeCallback(window_, [](GLFWwindow* w, int, int) { self(w)->wake_.damaged = true; });
        glfwSetWindowSizeCallback(
            window_, [](GLFWwindow* w, int width, int height) { self(w)->keep_minimum(width, height); });
        glfwSetWindowPosCallback(window_, [](GLFWwindow* w, int, int) { self(w)->update_minimum(); });
        glfwSetWindowContentScaleCallback(window_, [](GLFWwindow* w, float, float) { self(w)->on_scale(); });
        glfwSetWindowRefreshCallback(window_, [](GLFWwindow* w) { self(w)->wake_.damaged = true; });
        glfwSetWindowMaximizeCallback(window_, [](GLFWwindow* w, int) { self(w)->wake_.damaged = true; });
        glfwSetWindowIconifyCallback(window_, [](GLFWwindow* w, int) { self(w)->wake_.damaged = true; });
        ImGui_ImplGlfw_InitForOpenGL(window_, true);
        on_scale();
        if (glfwExtensionSupported("GLX_MESA_copy_sub_buffer"))
            copy_sub_buffer_ = reinterpret_cast<CopySubBuffer>(glfwGetProcAddress("glXCopySubBufferMESA"));
        if (copy_sub_buffer_) {
            display_ = glfwGetX11Display();
            drawable_ = glfwGetGLXWindow(window_);
        }
    }

    ~GlfwWindow() override
    {
        // The toolkit's backend still uses the window while shutting down, so it goes first.
        // glfwTerminate comes last because it ends the library for the whole process.
        ImGui_ImplGlfw_Shutdown();
        glfwDestroyWindow(window_);
        glfwTerminate();
    }

    WindowWake wait_events(std::optional<std::chrono::nanoseconds> timeout) override
    {
        wake_ = {};
        if (!timeout)
            glfwWaitEvents();
        else if (timeout->count() > 0)
            glfwWaitEventsTimeout(std::chrono::duration<double>(*timeout).count());
        else
            glfwPollEvents();
        return wake_;
    }

    std::function<void()> waker() override
    {
        // glfwPostEmptyEvent may be called from any thread, so a worker can end the wait of the
        // window's thread. It needs GLFW to be initialised still.
        return [] { glfwPostEmptyEvent(); };
    }
    // The function is dropped: a repaint request instead sets input_ through the refresh callback.
    void set_redraw(std::function<void()>) override { }

    bool close_requested() const override { return glfwWindowShouldClose(window_); }
    void new_frame() override { ImGui_ImplGlfw_NewFrame(); }
    int framebuffer_width() const override
    {
        int w = 0, h = 0;
        glfwGetFramebufferSize(window_, &w, &h);
        return w;
    }
    int framebuffer_height() const override
    {
        int w = 0, h = 0;
        glfwGetFramebufferSize(window_, &w, &h);
        return h;
    }
    float content_scale() const override { return scale_; }
    void swap_buffers() override { glfwSwapBuffers(window_); }
    Presentation presentation() const override
    {
        return copy_sub_buffer_ && display_ && drawable_ ? Presentation::Rectangles : Presentation::Whole;
    }
    void show_rectangles(const std::vector<PixelRect>& rects) override
    {
        if (presentation() != Presentation::Rectangles) return swap_buffers();
        for (const PixelRect& r : rects)
            copy_sub_buffer_(display_, drawable_, r.x, r.y, r.width, r.height);
    }
    std::optional<bool> maximized() const override { return glfwGetWindowAttrib(window_, GLFW_MAXIMIZED) != 0; }
    bool focused() const override { return glfwGetWindowAttrib(window_, GLFW_FOCUSED) != 0; }

    void close() override { glfwSetWindowShouldClose(window_, GLFW_TRUE); }
    // The edge is only a filler; Follow::Move does not read it.
    void begin_move() override { begin_follow(Follow::Move, WindowEdge::North); }
    void begin_resize(WindowEdge edge) override { begin_follow(Follow::Resize, edge); }
    void set_maximized(bool on) override { on ? glfwMaximizeWindow(window_) : glfwRestoreWindow(window_); }
    void set_minimized(bool on) override { on ? glfwIconifyWindow(window_) : glfwRestoreWindow(window_); }

private:
    enum class Follow { None, Move, Resize };

    static GlfwWindow* self(GLFWwindow* w) { return static_cast<GlfwWindow*>(glfwGetWindowUserPointer(w)); }

    void on_scale()
    {
        float x = 1, y = 1;
        glfwGetWindowContentScale(window_, &x, &y);
        scale_ = x > 0 ? x : 1;
        update_minimum();
        wake_.damaged = true;
    }

    // The minimum at the present scale, never larger than the work area of
    // the monitor the window is on; the window manager is told when it
    // changes.
    void update_minimum()
    {
        int x = 0, y = 0, w = 0, h = 0;
        glfwGetWindowPos(window_, &x, &y);
        glfwGetWindowSize(window_, &w, &h);
        PixelSize least = minimum_window_size(minimum_, scale_, work_area_at(x + w / 2, y + h / 2));
        if (least == least_) return;
        least_ = least;
        glfwSetWindowSizeLimits(window_, least_.width, least_.height, GLFW_DONT_CARE, GLFW_DONT_CARE);
    }

    // The size limits are only a hint to the window manager; without one (or
    // with one that ignores them) the window is put back to its minimum.
    void keep_minimum(int width, int height)
    {
        wake_.damaged = true;
        if (width >= least_.width && height >= least_.height) return;
        if (glfwGetWindowAttrib(window_, GLFW_ICONIFIED)) return;
        glfwSetWindowSize(window_, std::max(width, least_.width), std::max(height, least_.height));
    }

    // GLFW gives the pointer relative to the window, which changes as the window itself moves.
    // Adding the window's position makes it steady: a window at 100 with the pointer at 30 gives
    // 130.
    void pointer_on_screen(double& x, double& y) const
    {
        int wx = 0, wy = 0;
        glfwGetWindowPos(window_, &wx, &wy);
        glfwGetCursorPos(window_, &x, &y);
        x += wx;
        y += wy;
    }

    void begin_follow(Follow kind, WindowEdge edge)
    {
        // With the button already up there is nothing to follow, and the request is ignored.
        if (glfwGetMouseButton(window_, GLFW_MOUSE_BUTTON_LEFT) != GLFW_PRESS) return;
        follow_ = kind;
        edge_ = edge;
        // Pointer, position and size are captured once. Later steps measure from here and not from
        // the previous event, so rounding and clamping do not add up during a drag.
        pointer_on_screen(start_x_, start_y_);
        glfwGetWindowPos(window_, &start_wx_, &start_wy_);
        glfwGetWindowSize(window_, &start_w_, &start_h_);
    }

    void on_pointer(double at_x, double at_y)
    {
        // The first position reported is where the pointer was when the
        // window appeared under it: no move, but the hover may change.
        bool moved = pointer_known_ && (at_x != pointer_x_ || at_y != pointer_y_);
        (moved ? wake_.input : wake_.damaged) = true;
        pointer_known_ = true;
        pointer_x_ = at_x;
        pointer_y_ = at_y;
        if (follow_ == Follow::None) return;
        if (glfwGetMouseButton(window_, GLFW_MOUSE_BUTTON_LEFT) != GLFW_PRESS) {
            follow_ = Follow::None;
            return;
        }
        double x = 0, y = 0;
        pointer_on_screen(x, y);
        int dx = static_cast<int>(std::lround(x - start_x_)), dy = static_cast<int>(std::lround(y - start_y_));
        if (follow_ == Follow::Move) {
            glfwSetWindowPos(window_, start_wx_ + dx, start_wy_ + dy);
            return;
        }
        resize_by(dx, dy);
    }

    void resize_by(int dx, int dy)
    {
        int min_w = least_.width, min_h = least_.height;
        bool west = edge_ == WindowEdge::West || edge_ == WindowEdge::NorthWest || edge_ == WindowEdge::SouthWest;
        bool east = edge_ == WindowEdge::East || edge_ == WindowEdge::NorthEast || edge_ == WindowEdge::SouthEast;
        bool north = edge_ == WindowEdge::North || edge_ == WindowEdge::NorthEast || edge_ == WindowEdge::NorthWest;
        bool south = edge_ == WindowEdge::South || edge_ == WindowEdge::SouthEast || edge_ == WindowEdge::SouthWest;
        int x = start_wx_, y = start_wy_, w = start_w_, h = start_h_;
        if (east) w = std::max(min_w, start_w_ + dx);
        if (west) {
            w = std::max(min_w, start_w_ - dx);
            x = start_wx_ + start_w_ - w;
        }
        if (south) h = std::max(min_h, start_h_ + dy);
        if (north) {
            h = std::max(min_h, start_h_ - dy);
            y = start_wy_ + start_h_ - h;
        }
        if (x != start_wx_ || y != start_wy_) glfwSetWindowPos(window_, x, y);
        glfwSetWindowSize(window_, w, h);
    }

    GLFWwindow* window_;
    LogicalSize minimum_;
    PixelSize least_ { -1, -1 };  // in screen coordinates; none set yet
    float scale_ = 1;
    WindowWake wake_;
    bool pointer_known_ = false;
    double pointer_x_ = 0, pointer_y_ = 0;
    Follow follow_ = Follow::None;
    WindowEdge edge_ = WindowEdge::North;
    double start_x_ = 0, start_y_ = 0;
    int start_wx_ = 0, start_wy_ = 0, start_w_ = 0, start_h_ = 0;
    CopySubBuffer copy_sub_buffer_ = nullptr;
    _XDisplay* display_ = nullptr;
    unsigned long drawable_ = 0;
};

}  // namespace

IoResult<std::unique_ptr<GuiWindow>> open_gui_window(const GuiWindowOptions& options)
{
    if (!glfwInit()) {
        const char* why = nullptr;
        glfwGetError(&why);
        return std::unexpected(io_error(IoErrorKind::Other,
            std::string("The window system is not available") + (why ? std::string(": ") + why : "") + "."));
    }
    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 0);
    glfwWindowHint(GLFW_DECORATED, options.decorated ? GLFW_TRUE : GLFW_FALSE);
    // Sized and placed on the primary monitor before it shows; the size is
    // scaled here, fitted to the monitor's work area.
    glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
    glfwWindowHint(GLFW_SCALE_TO_MONITOR, GLFW_FALSE);
    glfwWindowHintString(GLFW_X11_CLASS_NAME, options.app_id.c_str());
    glfwWindowHintString(GLFW_X11_INSTANCE_NAME, options.app_id.c_str());
    GLFWmonitor* monitor = glfwGetPrimaryMonitor();
    float scale = 1, unused = 1;
    if (monitor) glfwGetMonitorContentScale(monitor, &scale, &unused);
    LogicalSize minimum { options.min_width, options.min_height };
    PixelRect frame = place_window({ options.width, options.height }, minimum, scale, work_area_of(monitor)).frame;
    GLFWwindow* window = glfwCreateWindow(frame.width, frame.height, options.title.c_str(), nullptr, nullptr);
    if (!window) {
        const char* why = nullptr;
        glfwGetError(&why);
        glfwTerminate();
        return std::unexpected(io_error(IoErrorKind::Other,
            std::string("The window could not be opened") + (why ? std::string(": ") + why : "") + "."));
    }
    if (monitor) glfwSetWindowPos(window, frame.x, frame.y);
    glfwMakeContextCurrent(window);
    // Animation frames wait for the display's refresh where the driver gives
    // it; the event loop paces them anyway where it does not.
    glfwSwapInterval(1);
    if (!options.icon_rgba.empty()) {
        GLFWimage icon { options.icon_width, options.icon_height,
            const_cast<unsigned char*>(options.icon_rgba.data()) };
        glfwSetWindowIcon(window, 1, &icon);
    }
    auto opened = std::make_unique<GlfwWindow>(window, minimum);
    glfwShowWindow(window);
    return opened;
}

}  // namespace halvex::platform
