#pragma once
// How a worker asks the window for a new frame.

namespace halvex {

// Any thread may call it, also after the window has gone (it then does
// nothing). The window's repaint signal implements it.
class RepaintHandle {
public:
    virtual ~RepaintHandle() = default;
    virtual void request_repaint() = 0;
};

}  // namespace halvex
