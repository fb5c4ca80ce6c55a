// The native window on Windows: a Win32 window without the system's frame
// (our title bar and resize edges replace it), an OpenGL context through WGL,
// the toolkit's Win32 backend for input. Moving and resizing hand over to the
// system's own loop, during which the window keeps drawing itself.

#include "base/try.hpp"
#include "platform/gui_window.hpp"
#include "platform/win32/errors.hpp"
#include "platform/win32/gui/uia_provider.hpp"
#include "platform/window_placement.hpp"

#include <windows.h>

#include <algorithm>
#include <imgui.h>
#include <imgui_impl_win32.h>
#include <shobjidl.h>

// The backend's header leaves this declaration out so that it need not include windows.h; users of
// the handler declare it themselves.
extern IMGUI_IMPL_API LRESULT ImGui_ImplWin32_WndProcHandler(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam);

namespace halvex::platform {
namespace {

using win32::last_error;
using win32::to_wide;

// Posted by waker(). It has no case in handle() and sets no wake flag: its arrival in the queue is
// enough to end the wait.
constexpr UINT wake_message = WM_APP + 1;
constexpr wchar_t class_name[] = L"halvex-manager";

HICON icon_from_rgba(int width, int height, const std::vector<std::uint8_t>& rgba)
{
    // The width is widened before multiplying so that large sizes do not overflow int. A 32 by 32
    // icon needs 4096 bytes; an empty or short buffer gives no icon, which open() accepts.
    if (width <= 0 || height <= 0 || rgba.size() < static_cast<std::size_t>(width) * height * 4) return nullptr;
    BITMAPV5HEADER header {};
    header.bV5Size = sizeof header;
    header.bV5Width = width;
    header.bV5Height = -height;  // top-down rows
    header.bV5Planes = 1;
    header.bV5BitCount = 32;
    header.bV5Compression = BI_BITFIELDS;
    // Read as little-endian 32-bit values, these masks put the bytes in memory in the order blue,
    // green, red, alpha. The loop below therefore swaps the first and third byte: 10 20 30 FF
    // becomes 30 20 10 FF. Rows of four-byte pixels need no padding, so one running index covers
    // the image.
    header.bV5RedMask = 0x00FF0000;
    header.bV5GreenMask = 0x0000FF00;
    header.bV5BlueMask = 0x000000FF;
    header.bV5AlphaMask = 0xFF000000;
    void* bits = nullptr;
    HDC screen = GetDC(nullptr);
    HBITMAP colour
        = CreateDIBSection(screen, reinterpret_cast<BITMAPINFO*>(&header), DIB_RGB_COLORS, &bits, nullptr, 0);
    ReleaseDC(nullptr, screen);
    if (!colour) return nullptr;
    auto* out = static_cast<std::uint8_t*>(bits);
    for (std::size_t i = 0; i < static_cast<std::size_t>(width) * height; ++i) {
        out[i * 4 + 0] = rgba[i * 4 + 2];
        out[i * 4 + 1] = rgba[i * 4 + 1];
        out[i * 4 + 2] = rgba[i * 4 + 0];
        out[i * 4 + 3] = rgba[i * 4 + 3];
    }
    HBITMAP mask = CreateBitmap(width, height, 1, 1, nullptr);
    ICONINFO info { TRUE, 0, 0, mask, colour };
    HICON icon = CreateIconIndirect(&info);
    // CreateIconIndirect copies both bitmaps, so they are deleted here whether or not it
    // succeeded.
    DeleteObject(mask);
    DeleteObject(colour);
    return icon;
}

PIXELFORMATDESCRIPTOR basic_pixel_format()
{
    PIXELFORMATDESCRIPTOR pfd { sizeof pfd, 1 };
    pfd.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
    pfd.iPixelType = PFD_TYPE_RGBA;
    pfd.cColorBits = 32;
    pfd.cAlphaBits = 8;
    pfd.iLayerType = PFD_MAIN_PLANE;
    return pfd;
}

// A pixel format of the window's kind whose swaps copy the back buffer,
// which then keeps the frame shown; 0 where the driver has none.
// WGL_ARB_pixel_format answers only with a context current: a hidden window
// lends one for the question.
int copy_swap_pixel_format(HDC target)
{
    constexpr int draw_to_window = 0x2001, swap_method = 0x2007, support_opengl = 0x2010, double_buffer = 0x2011,
                  pixel_type = 0x2013, red_bits = 0x2015, green_bits = 0x2017, blue_bits = 0x2019, alpha_bits = 0x201B,
                  type_rgba = 0x202B, swap_copy = 0x2029;
    // A window's pixel format can be set only once. Using the real window for the question would
    // fix its format before the answer is known, so a separate window is spent on it.
    HWND helper = CreateWindowExW(
        0, L"STATIC", L"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    if (!helper) return 0;
    HDC dc = GetDC(helper);
    PIXELFORMATDESCRIPTOR pfd = basic_pixel_format();
    int basic = ChoosePixelFormat(dc, &pfd);
    HGLRC gl = basic && SetPixelFormat(dc, basic, &pfd) ? wglCreateContext(dc) : nullptr;
    int format = 0;
    if (gl && wglMakeCurrent(dc, gl)) {
        using Choose = BOOL(WINAPI*)(HDC, const int*, const FLOAT*, UINT, int*, UINT*);
        // The lookup works only while a context is current, and gives null where the driver lacks
        // the extension.
        auto choose = reinterpret_cast<Choose>(reinterpret_cast<void*>(wglGetProcAddress("wglChoosePixelFormatARB")));
        // Pairs of attribute and value, ended by a single zero. The colour sizes are minimums,
        // while the swap method has to match.
        const int wanted[] = { draw_to_window, 1, support_opengl, 1, double_buffer, 1, pixel_type, type_rgba, red_bits,
            8, green_bits, 8, blue_bits, 8, alpha_bits, 8, swap_method, swap_copy, 0 };
        UINT count = 0;
        // The call can succeed and still find nothing, so the count is tested as well. The
        // question is put for the target's device context, since the format number will be used
        // there.
        if (!choose || !choose(target, wanted, nullptr, 1, &format, &count) || count == 0) format = 0;
        // The context is released before it is deleted, and start_gl() makes its own current
        // afterwards.
        wglMakeCurrent(nullptr, nullptr);
    }
    if (gl) wglDeleteContext(gl);
    ReleaseDC(helper, dc);
    DestroyWindow(helper);
    return format;
}

// Translates an edge into the hit-test code that system_loop() sends with a button press, as if
// the user had pressed on a system frame.
WPARAM hit_test_of(WindowEdge edge)
{
    switch (edge) {
    case WindowEdge::North:
        return HTTOP;
    case WindowEdge::South:
        return HTBOTTOM;
    case WindowEdge::East:
        return HTRIGHT;
    case WindowEdge::West:
        return HTLEFT;
    case WindowEdge::NorthEast:
        return HTTOPRIGHT;
    case WindowEdge::SouthEast:
        return HTBOTTOMRIGHT;
    case WindowEdge::NorthWest:
        return HTTOPLEFT;
    case WindowEdge::SouthWest:
        return HTBOTTOMLEFT;
    }
    return HTBOTTOM;
}

// The window stores this object's address, so the object must stay where it is while the window
// exists. Messages are read from the calling thread's queue, so opening, waiting and destroying
// belong on one thread; the function from waker() may be called from others.
class Win32Window final : public GuiWindow {
public:
    explicit Win32Window(const GuiWindowOptions& options)
        : size_ { options.width, options.height }
        , minimum_ { options.min_width, options.min_height }
    {
    }

    // Works for a window that was only partly opened, as the handles are tested first.
    // Accessibility stops while the window still exists, the context goes before its device
    // context, and the icon goes after the window that shows it. DestroyWindow sends WM_DESTROY
    // back into handle(), where stop_accessibility() finds the bridge closed and returns.
    ~Win32Window() override
    {
        stop_accessibility();
        if (backend_started_) ImGui_ImplWin32_Shutdown();
        if (gl_) {
            wglMakeCurrent(nullptr, nullptr);
            wglDeleteContext(gl_);
        }
        if (dc_) ReleaseDC(hwnd_, dc_);
        if (hwnd_) DestroyWindow(hwnd_);
        if (icon_) DestroyIcon(icon_);
    }

    IoResult<void> open(const GuiWindowOptions& options)
    {
        HINSTANCE instance = GetModuleHandleW(nullptr);
        WNDCLASSEXW wc { sizeof wc };
        // CS_OWNDC gives the window one device context for its whole life, which dc_ and the
        // OpenGL context rely on. Without CS_DBLCLKS no double-click messages would arrive.
        wc.style = CS_OWNDC | CS_DBLCLKS;
        wc.lpfnWndProc = &Win32Window::procedure;
        wc.hInstance = instance;
        wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
        wc.lpszClassName = class_name;
        RegisterClassExW(&wc);  // fails harmlessly when already registered

        // The sizing frame and the boxes stay in the style although nothing of them is drawn: the
        // system's sizing, snapping and maximising depend on them. WM_NCCALCSIZE hands their area
        // to the client.
        DWORD style = WS_POPUP | WS_THICKFRAME | WS_SYSMENU | WS_MAXIMIZEBOX | WS_MINIMIZEBOX;
        if (options.decorated) style = WS_OVERLAPPEDWINDOW;
        // Must be set before the window is created, because messages sent during creation already
        // read it.
        decorated_ = options.decorated;
        auto title = to_wide(options.title);
        // The last argument reaches procedure() with WM_NCCREATE. Messages arrive before this call
        // returns, while hwnd_ is still null, so handle() works with the handle it is given.
        hwnd_ = CreateWindowExW(WS_EX_APPWINDOW, class_name, title.c_str(), style, CW_USEDEFAULT, CW_USEDEFAULT,
            options.width, options.height, nullptr, nullptr, instance, this);
        if (!hwnd_) return std::unexpected(with_context("The window could not be opened", last_error()));
        scale_ = dpi_scale();
        place();
        if (!options.app_id.empty()) SetCurrentProcessExplicitAppUserModelID(to_wide(options.app_id).c_str());
        icon_ = icon_from_rgba(options.icon_width, options.icon_height, options.icon_rgba);
        if (icon_) {
            SendMessageW(hwnd_, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon_));
            SendMessageW(hwnd_, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon_));
        }
        HWND hwnd = hwnd_;
        // The observer is stored in the bridge itself, so a strong pointer would make the bridge
        // keep itself alive. It captures the handle by value and not this object.
        access_->set_focus_observer([hwnd, bridge = std::weak_ptr(access_)](std::uint32_t key) {
            if (auto b = bridge.lock()) win32::raise_focus_changed(hwnd, b, key);
        });
        TRY(start_gl());
        ImGui_ImplWin32_InitForOpenGL(hwnd_);
        // Opens the toolkit's handler to messages; those handled earlier, during creation and
        // placement, must not reach a backend that is not set up.
        backend_started_ = true;
        ShowWindow(hwnd_, SW_SHOWDEFAULT);
        UpdateWindow(hwnd_);
        return {};
    }

    WindowWake wait_events(std::optional<std::chrono::nanoseconds> timeout) override
    {
        // Flags are gathered afresh for each call: handle() sets them while the two pumps
        // dispatch.
        wake_ = {};
        DWORD ms = INFINITE;
        // Rounded up, so that 0.4 ms waits 1 ms and does not turn into a poll with zero. The cap
        // stays one below INFINITE, since a very long timeout would otherwise mean waiting for
        // ever.
        if (timeout)
            ms = static_cast<DWORD>(
                std::min<long long>(std::chrono::ceil<std::chrono::milliseconds>(*timeout).count(), INFINITE - 1));
        // Waits only if nothing was queued, so work already dispatched is reported at once.
        // MWMO_INPUTAVAILABLE also ends the wait for input that was seen earlier but is still in
        // the queue.
        if (!pump()) MsgWaitForMultipleObjectsEx(0, nullptr, ms, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
        pump();
        return wake_;
    }

    std::function<void()> waker() override
    {
        // Captures the bare handle, so the function does not refer to this object; posting a
        // message is allowed from other threads.
        HWND hwnd = hwnd_;
        return [hwnd] { PostMessageW(hwnd, wake_message, 0, 0); };
    }
    void set_redraw(std::function<void()> redraw) override { redraw_ = std::move(redraw); }

    bool close_requested() const override { return close_requested_; }
    void new_frame() override { ImGui_ImplWin32_NewFrame(); }
    int framebuffer_width() const override
    {
        RECT r {};
        GetClientRect(hwnd_, &r);
        return r.right - r.left;
    }
    int framebuffer_height() const override
    {
        RECT r {};
        GetClientRect(hwnd_, &r);
        return r.bottom - r.top;
    }
    float content_scale() const override { return scale_; }
    void swap_buffers() override { SwapBuffers(dc_); }
    // Kept promises that the back buffer still holds the last frame after a swap, which is true
    // only for the copying format chosen in start_gl().
    Presentation presentation() const override { return swaps_copy_ ? Presentation::Kept : Presentation::Whole; }
    std::optional<bool> maximized() const override { return IsZoomed(hwnd_) != 0; }
    bool focused() const override { return GetForegroundWindow() == hwnd_; }

    void close() override { close_requested_ = true; }
    void begin_move() override { system_loop(HTCAPTION); }
    void begin_resize(WindowEdge edge) override { system_loop(hit_test_of(edge)); }
    void set_maximized(bool on) override { ShowWindow(hwnd_, on ? SW_MAXIMIZE : SW_RESTORE); }
    void set_minimized(bool on) override { ShowWindow(hwnd_, on ? SW_MINIMIZE : SW_RESTORE); }
    std::shared_ptr<AccessibilityBridge> accessibility() override { return access_; }

private:
    float dpi_scale() const
    {
        UINT dpi = GetDpiForWindow(hwnd_);
        // 96 dots per inch is scale 1, so 144 gives 1.5. GetDpiForWindow returns 0 for an invalid
        // window, which counts as 1.
        return dpi ? static_cast<float>(dpi) / 96.f : 1.f;
    }

    static PixelRect work_area_of(HWND hwnd)
    {
        MONITORINFO mi { sizeof mi };
        if (!GetMonitorInfoW(MonitorFromWindow(hwnd, MONITOR_DEFAULTTONEAREST), &mi)) return {};
        const RECT& r = mi.rcWork;
        return { r.left, r.top, r.right - r.left, r.bottom - r.top };
    }

    // The layout's size at the monitor's scale, fitted to its work area.
    void place()
    {
        PixelRect frame = place_window(size_, minimum_, scale_, work_area_of(hwnd_)).frame;
        // SWP_FRAMECHANGED makes the system send WM_NCCALCSIZE again. The one during creation
        // comes with a zero wparam and gets the default frame; this one lets handle() remove it.
        SetWindowPos(hwnd_, nullptr, frame.x, frame.y, frame.width, frame.height,
            SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
    }

    IoResult<void> start_gl()
    {
        dc_ = GetDC(hwnd_);
        PIXELFORMATDESCRIPTOR pfd = basic_pixel_format();
        int format = copy_swap_pixel_format(dc_);
        // If the format is missing or cannot be set, the ordinary choice below is tried, and the
        // window reports its frames as Whole.
        swaps_copy_ = format && SetPixelFormat(dc_, format, &pfd);
        if (!swaps_copy_) {
            format = ChoosePixelFormat(dc_, &pfd);
            if (!format || !SetPixelFormat(dc_, format, &pfd))
                return std::unexpected(with_context("OpenGL is not available for the window", last_error()));
        }
        gl_ = wglCreateContext(dc_);
        if (!gl_ || !wglMakeCurrent(dc_, gl_))
            return std::unexpected(with_context("OpenGL is not available for the window", last_error()));
        // Animation frames wait for the display's refresh where the driver
        // gives it; the event loop paces them anyway where it does not.
        using SwapInterval = BOOL(WINAPI*)(int);
        // Needs the context made current above, and the function may be absent, in which case the
        // interval is left alone.
        if (auto set_interval
            = reinterpret_cast<SwapInterval>(reinterpret_cast<void*>(wglGetProcAddress("wglSwapIntervalEXT"))))
            set_interval(1);
        return {};
    }

    // Providers that assistive technology still holds answer "not
    // available" from here on.
    void stop_accessibility()
    {
        // Called both from the destructor and on WM_DESTROY, whichever comes first; this test
        // makes the second call do nothing. Closing before disconnecting means that
        // answer_get_object() hands out no new root in between.
        if (!access_->is_open()) return;
        access_->close();
        if (hwnd_) win32::disconnect_uia(hwnd_);
    }

    // Dispatches what is queued; false when nothing was.
    bool pump()
    {
        bool any = false;
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            any = true;
            // WM_QUIT belongs to no window, so it is not dispatched. It becomes a close request,
            // and the rest of the queue is still emptied.
            if (msg.message == WM_QUIT) {
                close_requested_ = true;
                continue;
            }
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        return any;
    }

    // The system moves or sizes the window until the button is up; the
    // toolkit never sees that release, so it is told.
    void system_loop(WPARAM hit)
    {
        // With the button already up, the system's loop would have no release to wait for, so the
        // request is dropped.
        if (!(GetKeyState(VK_LBUTTON) & 0x8000)) return;
        // The toolkit may have captured the mouse on the press; the system's loop needs the
        // capture for itself.
        ReleaseCapture();
        // Returns only when the move or resize has ended. Until then the system dispatches
        // messages itself, and they still pass through handle().
        SendMessageW(hwnd_, WM_NCLBUTTONDOWN, hit, 0);
        ImGui::GetIO().AddMouseButtonEvent(ImGuiMouseButton_Left, false);
        wake_.input = true;
    }

    static LRESULT CALLBACK procedure(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam)
    {
        // The first message to carry the pointer given to CreateWindowExW. Messages before it,
        // such as WM_GETMINMAXINFO, find no object and get the default handling.
        if (msg == WM_NCCREATE) {
            auto* create = reinterpret_cast<CREATESTRUCTW*>(lparam);
            SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
        }
        auto* self = reinterpret_cast<Win32Window*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
        if (!self) return DefWindowProcW(hwnd, msg, wparam, lparam);
        return self->handle(hwnd, msg, wparam, lparam);
    }

    // Pointer, keys and wheel: the toolkit follows them over a few frames.
    static bool is_input(UINT msg)
    {
        // The mouse range includes WM_MOUSEMOVE, which handle() must therefore send to
        // note_pointer() before asking here.
        return (msg >= WM_MOUSEFIRST && msg <= WM_MOUSELAST) || (msg >= WM_KEYFIRST && msg <= WM_KEYLAST)
            || msg == WM_MOUSELEAVE || msg == WM_INPUTLANGCHANGE
            || (msg >= WM_IME_STARTCOMPOSITION && msg <= WM_IME_KEYLAST) || msg == WM_IME_CHAR;
    }
    // The system also reports a pointer that stays put (the window appearing
    // under it, a repaint): that is no input, though the hover may change.
    void note_pointer(LPARAM at)
    {
        // The first position known is no movement. Reports of (10, 10), (10, 10) and (11, 10) give
        // damaged, damaged and input.
        bool moved = pointer_known_ && at != pointer_at_;
        (moved ? wake_.input : wake_.damaged) = true;
        pointer_known_ = true;
        pointer_at_ = at;
    }

    // What one new frame repairs.
    static bool damages(UINT msg)
    {
        return msg == WM_PAINT || msg == WM_SIZE || msg == WM_ACTIVATE || msg == WM_SETFOCUS || msg == WM_KILLFOCUS
            || msg == WM_DPICHANGED || msg == WM_DISPLAYCHANGE || msg == WM_CAPTURECHANGED;
    }

    LRESULT handle(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam)
    {
        if (msg == WM_MOUSEMOVE)
            note_pointer(lparam);
        else if (is_input(msg))
            wake_.input = true;
        // Recorded before the toolkit sees the message, as its handler can end the processing on
        // the next line.
        if (damages(msg)) wake_.damaged = true;
        if (backend_started_ && ImGui_ImplWin32_WndProcHandler(hwnd, msg, wparam, lparam)) return 1;
        switch (msg) {
        case WM_NCCALCSIZE:
            // With a zero wparam, lparam points to a plain rectangle and not to NCCALCSIZE_PARAMS,
            // so that form is left to the default. Otherwise returning 0 with the first rectangle
            // untouched makes the whole window client area.
            if (decorated_ || !wparam) break;
            if (IsZoomed(hwnd)) {
                // A maximised window without a frame would reach past the
                // monitor by the frame's width: keep it to the work area.
                auto* params = reinterpret_cast<NCCALCSIZE_PARAMS*>(lparam);
                MONITORINFO mi { sizeof mi };
                GetMonitorInfoW(MonitorFromWindow(hwnd, MONITOR_DEFAULTTONEAREST), &mi);
                params->rgrc[0] = mi.rcWork;
            }
            return 0;
        case WM_NCHITTEST:
            if (decorated_) break;
            // With the whole window reported as client area, presses on the drawn title bar and
            // edges arrive as ordinary mouse input; moves then start through begin_move() and
            // begin_resize().
            return HTCLIENT;  // the edges are ours
        case WM_NCACTIVATE:
            if (!decorated_) return TRUE;  // no system frame to repaint
            break;
        case WM_GETMINMAXINFO: {
            // Never larger than the work area of the monitor the window is on.
            auto* info = reinterpret_cast<MINMAXINFO*>(lparam);
            PixelSize least = minimum_window_size(minimum_, scale_, work_area_of(hwnd));
            info->ptMinTrackSize.x = least.width;
            info->ptMinTrackSize.y = least.height;
            return 0;
        }
        case WM_DPICHANGED: {
            // The high word holds the new resolution: 120 gives 1.25. The scale is set before
            // SetWindowPos because that sends WM_SIZE at once, and a redraw from there must
            // already use it. The rectangle in lparam is the system's suggestion for the new
            // monitor.
            scale_ = static_cast<float>(HIWORD(wparam)) / 96.f;
            const RECT* r = reinterpret_cast<const RECT*>(lparam);
            SetWindowPos(
                hwnd, nullptr, r->left, r->top, r->right - r->left, r->bottom - r->top, SWP_NOZORDER | SWP_NOACTIVATE);
            return 0;
        }
        case WM_ENTERSIZEMOVE:
            in_system_loop_ = true;
            return 0;
        case WM_EXITSIZEMOVE:
            in_system_loop_ = false;
            return 0;
        case WM_SIZE:
            // During the system's loop wait_events() cannot return to its caller, so the frame is
            // drawn from here. At other times the damaged flag asks the caller for it.
            if (in_system_loop_ && redraw_) redraw_();
            return 0;
        case WM_PAINT:
            // Marks the window as painted; otherwise the system would keep producing WM_PAINT and
            // pump() would not run out of messages.
            ValidateRect(hwnd, nullptr);
            if (in_system_loop_ && redraw_) redraw_();
            return 0;
        case WM_ERASEBKGND:
            // Claims that the background was erased, so the system does not fill it between
            // frames.
            return 1;
        case WM_GETOBJECT:
            if (auto answer = win32::answer_get_object(hwnd, wparam, lparam, access_)) return *answer;
            break;
        case WM_DESTROY:
            stop_accessibility();
            break;
        case WM_CLOSE:
            // The default handling would destroy the window here. Instead the request is recorded,
            // and the owner reads it through close_requested() and decides when to end.
            close_requested_ = true;
            return 0;
        default:
            break;
        }
        return DefWindowProcW(hwnd, msg, wparam, lparam);
    }

    HWND hwnd_ = nullptr;
    HDC dc_ = nullptr;
    HGLRC gl_ = nullptr;
    HICON icon_ = nullptr;
    // In layout units, before scaling; place() and WM_GETMINMAXINFO combine them with scale_.
    LogicalSize size_, minimum_;
    float scale_ = 1;
    bool decorated_ = false;
    bool backend_started_ = false;
    WindowWake wake_;
    bool pointer_known_ = false;
    LPARAM pointer_at_ = 0;
    bool close_requested_ = false;
    bool in_system_loop_ = false;
    std::function<void()> redraw_;
    bool swaps_copy_ = false;
    // Shared because providers held by clients can outlast this object. It exists from
    // construction, so messages during creation can already use it.
    std::shared_ptr<AccessibilityBridge> access_ = std::make_shared<AccessibilityBridge>();
};

}  // namespace

IoResult<std::unique_ptr<GuiWindow>> open_gui_window(const GuiWindowOptions& options)
{
    auto window = std::make_unique<Win32Window>(options);
    // On failure the window is destroyed on the way out, and its destructor releases whatever had
    // been created by then.
    TRY(window->open(options));
    return window;
}

}  // namespace halvex::platform
