#include "ui/shell/input_frames.hpp"

#include <imgui.h>
#include <imgui_internal.h>

namespace halvex::ui {
namespace {

bool in_range(ImGuiKey key, ImGuiKey first, ImGuiKey last)
{
    return key >= first && key <= last;
}

// Keys whose only use in a text field is the character they type.
bool types_a_character(ImGuiKey key)
{
    return in_range(key, ImGuiKey_0, ImGuiKey_9) || in_range(key, ImGuiKey_A, ImGuiKey_Z)
        || in_range(key, ImGuiKey_Apostrophe, ImGuiKey_GraveAccent)
        || in_range(key, ImGuiKey_Keypad0, ImGuiKey_KeypadAdd) || key == ImGuiKey_KeypadEqual || key == ImGuiKey_Space;
}

bool is_modifier(ImGuiKey key)
{
    return in_range(key, ImGuiKey_LeftCtrl, ImGuiKey_RightSuper)
        || in_range(key, ImGuiKey_ReservedForModCtrl, ImGuiKey_ReservedForModSuper);
}

// What the frame has taken so far.
struct Taken {
    bool moved = false, wheeled = false, key_changed = false, typed = false;
    int buttons = 0;
    ImBitArray<ImGuiKey_NamedKey_COUNT> changed, down;  // named keys changed, and how
    bool ctrl = false, alt = false, super = false;

    // AltGr arrives as Ctrl+Alt and types characters.
    bool shortcut_held() const { return (ctrl || alt || super) && !(ctrl && alt); }
};

// False when the frame must stop before the key event.
bool take_key(ImGuiContext& g, const ImGuiInputEvent& e, bool text_field, Taken& t)
{
    ImGuiKey key = e.Key.Key;
    if (key & ImGuiMod_Mask_) key = ImGui::ConvertSingleModFlagToKey(&g, key);  // as the toolkit keeps it
    if (!ImGui::IsNamedKey(key)) return true;
    int index = key - ImGuiKey_NamedKey_BEGIN;
    bool down_now = t.changed.TestBit(index) ? t.down.TestBit(index) : ImGui::GetKeyData(&g, key)->Down;
    if (e.Key.Down == down_now) return true;  // no change
    if (is_modifier(key)) {
        if (t.key_changed || t.buttons != 0) return false;
        if (key == ImGuiKey_ReservedForModCtrl) t.ctrl = e.Key.Down;
        if (key == ImGuiKey_ReservedForModAlt) t.alt = e.Key.Down;
        if (key == ImGuiKey_ReservedForModSuper) t.super = e.Key.Down;
    } else if (!(text_field && types_a_character(key) && !t.shortcut_held())) {
        if (t.changed.TestBit(index) || t.typed || t.buttons != 0) return false;
        t.key_changed = true;
    }
    t.changed.SetBit(index);
    if (e.Key.Down)
        t.down.SetBit(index);
    else
        t.down.ClearBit(index);
    return true;
}

}  // namespace

int input_events_for_frame(ImGuiContext& g)
{
    // The toolkit's own test of a text field taking the typing.
    const bool text_field = g.WantTextInputNextFrame == 1;
    Taken t;
    t.ctrl = g.IO.KeyCtrl;
    t.alt = g.IO.KeyAlt;
    t.super = g.IO.KeySuper;
    int n = 0;
    for (; n < g.InputEventsQueue.Size; ++n) {
        const ImGuiInputEvent& e = g.InputEventsQueue[n];
        bool take = true;
        switch (e.Type) {
        case ImGuiInputEventType_MousePos:
            take = t.buttons == 0 && !t.wheeled && !t.key_changed && !t.typed;
            t.moved = true;
            break;
        case ImGuiInputEventType_MouseButton: {
            int bit = 1 << e.MouseButton.Button;
            take = (t.buttons & bit) == 0 && !t.wheeled;
            t.buttons |= bit;
            break;
        }
        case ImGuiInputEventType_MouseWheel:
            take = !t.moved && t.buttons == 0;
            t.wheeled = true;
            break;
        case ImGuiInputEventType_Key:
            take = take_key(g, e, text_field, t);
            break;
        case ImGuiInputEventType_Text:
            take = !t.key_changed && t.buttons == 0 && !t.moved && !t.wheeled;
            t.typed = true;
            break;
        default:
            break;
        }
        if (!take) break;
    }
    return n;
}

}  // namespace halvex::ui
