#pragma once
// Which of the queued input events the next frame takes. The toolkit sees a
// key or button only as it is when its frame starts, so a press and the
// release after it must reach it in different frames; typed text needs no
// such care, and a burst of typing is taken in one frame.

struct ImGuiContext;

namespace halvex::ui {

// How many events at the head of the context's queue the next frame takes:
// it stops before an event that would hide an earlier one from the frame.
// - a key or mouse button changes once a frame;
// - a key pressed after typed text, and text typed after a key, wait for the
//   next frame, so that each lands in the order it was typed;
// - Ctrl, Shift, Alt and Super change only before the frame's keys and
//   clicks, which read them as the frame ends;
// - the pointer moves only before the frame's clicks, wheel, keys and text,
//   and the wheel turns only before its clicks and moves, as the toolkit's
//   own rules have it.
// While a text field takes the typing, the keys that type characters (with
// no Ctrl, Alt or Super held) count for nothing: their text carries them.
int input_events_for_frame(ImGuiContext& g);

}  // namespace halvex::ui
