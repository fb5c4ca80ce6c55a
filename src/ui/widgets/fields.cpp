#include "ui/widgets/fields.hpp"

#include "base/utf.hpp"
#include "ui/look/theme.hpp"
#include "ui/widgets/buttons.hpp"
#include "ui/widgets/palette.hpp"
#include "ui/widgets/text.hpp"

#include <algorithm>
#include <cmath>
#include <imgui_internal.h>

namespace halvex::ui {
namespace {

bool is_line_break(char32_t c)
{
    return (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029;
}

// Outside text as one line of at most `room` bytes (see text_field).
std::string one_line_text(std::string_view text, std::size_t room)
{
    std::string out, character;
    bool line_break = false;  // waits for the text after it
    std::size_t i = 0;
    while (i < text.size()) {
        char32_t c = decode_utf8(text, i).value_or(0xFFFD);
        if (is_line_break(c)) {
            line_break = !out.empty();
            continue;
        }
        if (c == '\t') c = ' ';
        if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) continue;
        character.clear();
        if (line_break) character += ' ';
        append_utf8(character, c);
        if (out.size() + character.size() > room) break;
        out += character;
        line_break = false;
    }
    return out;
}

// Stands in for the clipboard while a field is edited, so that the toolkit
// pastes the clipboard's text as the field takes it: measured when the paste
// happens, against the field's text and selection of that moment.
struct FittedClipboard {
    const char* (*read)(void*);
    void* user;
    ImGuiID field;
    std::string text;

    static const char* get(void* self)
    {
        auto& clip = *static_cast<FittedClipboard*>(self);
        const char* raw = clip.read ? clip.read(clip.user) : nullptr;
        ImGuiInputTextState* state = ImGui::GetInputTextState(clip.field);
        if (!raw || !state) return nullptr;
        int from = std::clamp(std::min(state->Stb.select_start, state->Stb.select_end), 0, state->CurLenW);
        int to = std::clamp(std::max(state->Stb.select_start, state->Stb.select_end), from, state->CurLenW);
        int selected = ImTextCountUtf8BytesFromStr(state->TextW.Data + from, state->TextW.Data + to);
        int kept = state->CurLenA - selected;
        int room = std::max(state->BufCapacityA - 1 - kept, 0);
        clip.text = one_line_text(raw, static_cast<std::size_t>(room));
        return clip.text.c_str();
    }
};

// The toolkit edits a buffer of fixed size and stops at its end: a copy of
// the text in one as large as the field's limit (or the text, should it be
// longer already), taken back after an edit.
bool edit_in_fixed_buffer(const std::string& name, const std::string& hint, std::string& buffer, bool password)
{
    std::string edited = buffer;
    std::size_t size = std::max(text_field_limit, buffer.size()) + 1;
    edited.resize(size, '\0');
    ImGuiIO& io = ImGui::GetIO();
    ImGuiID id = ImGui::GetID(name.c_str());
    bool editing = ImGui::GetActiveID() == id;
    FittedClipboard clip { io.GetClipboardTextFn, io.ClipboardUserData, id, {} };
    if (editing) {
        io.GetClipboardTextFn = &FittedClipboard::get;
        io.ClipboardUserData = &clip;
    }
    bool changed = ImGui::InputTextWithHint(name.c_str(), hint.c_str(), edited.data(), size,
        password ? ImGuiInputTextFlags_Password : ImGuiInputTextFlags_None);
    if (editing) {
        io.GetClipboardTextFn = clip.read;
        io.ClipboardUserData = clip.user;
    }
    if (changed) {
        edited.resize(std::char_traits<char>::length(edited.c_str()));
        buffer = std::move(edited);
    }
    return changed;
}

// The theme's look of an interactive widget in its present state.
const WidgetLook& state_look(GuiContext& ui, const Response& r)
{
    const Theme& t = theme(ui);
    return r.held ? t.active : r.hovered ? t.hovered : t.inactive;
}

// A clickable rectangle of this size at the layout's next place.
Response clickable(GuiContext& ui, ImGuiID id, ImVec2 size)
{
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    ImVec2 at = window->DC.CursorPos;
    ImRect bb(at, { at.x + size.x, at.y + size.y });
    ImGui::ItemSize(size);
    Response r { id, bb.Min, bb.Max };
    if (ImGui::ItemAdd(bb, id)) {
        r.clicked = ImGui::ButtonBehavior(bb, id, &r.hovered, &r.held, ImGuiButtonFlags_NoHoveredOnFocus);
        r.focused = has_keyboard_focus(ui, id);
    }
    return r;
}

// As high as the theme's interactive widgets.
Response clickable_row(GuiContext& ui, ImGuiID id, float width)
{
    return clickable(ui, id, { std::max(width, 1.f), theme(ui).interact_height });
}

void stroke_box(ImDrawList* painter, ImVec2 min, ImVec2 max, const WidgetLook& look)
{
    painter->AddRectFilled(min, max, look.fill, look.rounding);
    if (look.border.width > 0) painter->AddRect(min, max, look.border.colour, look.rounding, 0, look.border.width);
}

}  // namespace

bool check_box(GuiContext& ui, bool& flag, std::string_view label, std::string_view id_text)
{
    constexpr float box = 18, gap = 8;
    FontChoice font = ui.font(family_proportional, 14);
    ImVec2 label_size = text_size(font, label);
    ImGuiID id = ImGui::GetID(id_text.data(), id_text.data() + id_text.size());
    Response r = clickable_row(ui, id, box + gap + label_size.x);
    if (ui.take_access_request(id, platform::AccessRequestKind::Toggle)) r.clicked = true;
    if (r.clicked) flag = !flag;

    ImDrawList* painter = ImGui::GetWindowDrawList();
    const WidgetLook& look = state_look(ui, r);
    float cy = (r.min.y + r.max.y) * 0.5f;
    ImVec2 box_min { r.min.x, std::round(cy - box * 0.5f) }, box_max { r.min.x + box, box_min.y + box };
    stroke_box(painter, box_min, box_max, look);
    if (flag) {
        ImVec2 points[] = { { box_min.x + 4, cy }, { box_min.x + 7.5f, cy + 3.5f }, { box_max.x - 4, cy - 4 } };
        painter->AddPolyline(points, 3, look.foreground.colour, ImDrawFlags_None, 2);
    }
    paint_text(painter, font, { box_max.x + gap, cy - label_size.y * 0.5f }, look.foreground.colour, label);
    announce(ui, AccessRole::CheckBox, std::string(label), r, flag);
    paint_focus_outline(ui, r);
    return r.clicked;
}

bool collapsing_header(GuiContext& ui, std::string_view label)
{
    ImGuiID id = ImGui::GetID(label.data(), label.data() + label.size());
    ImGuiStorage* storage = ImGui::GetStateStorage();
    bool open = storage->GetBool(id, false);
    Response r = clickable_row(ui, id, ImGui::GetContentRegionAvail().x);
    if (ui.take_access_request(id, platform::AccessRequestKind::Invoke)) r.clicked = true;
    if (r.clicked) {
        open = !open;
        storage->SetBool(id, open);
    }

    ImDrawList* painter = ImGui::GetWindowDrawList();
    const WidgetLook& look = state_look(ui, r);
    stroke_box(painter, r.min, r.max, look);
    // The arrow points right while closed, down while open.
    float cy = (r.min.y + r.max.y) * 0.5f, ax = r.min.x + 16;
    if (open)
        painter->AddTriangleFilled({ ax - 4, cy - 2 }, { ax + 4, cy - 2 }, { ax, cy + 3 }, look.foreground.colour);
    else
        painter->AddTriangleFilled({ ax - 2, cy - 4 }, { ax + 3, cy }, { ax - 2, cy + 4 }, look.foreground.colour);
    FontChoice font = ui.font(family_proportional, 14);
    ImVec2 size = text_size(font, label);
    paint_text(painter, font, { r.min.x + 32, cy - size.y * 0.5f }, look.foreground.colour, label);
    announce(ui, AccessRole::Button, std::string(label), r);
    paint_focus_outline(ui, r);
    return open;
}

Response text_field(
    GuiContext& ui, std::string& buffer, std::string_view hint, bool password, float min_height, float font_size)
{
    FontChoice font = ui.font(family_proportional, font_size);
    FontScope scope(font);
    float padding_y = std::max(12.f, (min_height - ImGui::GetFontSize()) * 0.5f);
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, { 16, padding_y });
    ImGui::PushStyleColor(ImGuiCol_TextDisabled, palette.hint_text);  // the hint
    ImGui::SetNextItemWidth(-FLT_MIN);
    std::string hint_text(hint);
    std::string name = "##" + hint_text;
    // Text set through assistive technology replaces what is there; a field
    // being edited lets go of its own copy first.
    std::optional<std::string> set
        = ui.take_access_request(ImGui::GetID(name.c_str()), platform::AccessRequestKind::SetValue);
    if (set) {
        if (ImGui::GetActiveID() == ImGui::GetID(name.c_str())) ImGui::ClearActiveID();
        buffer = one_line_text(*set, text_field_limit);
    }
    bool changed = edit_in_fixed_buffer(name, hint_text, buffer, password);
    changed = changed || set.has_value();
    ImGui::PopStyleColor();
    ImGui::PopStyleVar();

    ImGuiID id = ImGui::GetItemID();
    Response r { id, ImGui::GetItemRectMin(), ImGui::GetItemRectMax() };
    r.hovered = ImGui::IsItemHovered();
    r.changed = changed;
    // Typing into it is keyboard focus too, however it was reached.
    r.focused = has_keyboard_focus(ui, id) || (ImGui::IsItemActive() && ui.window().focused);
    ui.announce(AccessNode { r.id, AccessRole::TextInput, hint_text, r.min, r.max, r.enabled, r.focused, std::nullopt,
        password ? std::string() : buffer, password });
    paint_focus_outline(ui, r);
    return r;
}

bool toggle_switch(GuiContext& ui, bool& flag, std::string_view label)
{
    FontChoice font = ui.font(family_proportional, 14);
    ImVec2 label_size = text_size(font, label);
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    ImGuiID id = window->GetID(label.data(), label.data() + label.size());
    Response r = clickable(ui, id, { label_size.x + 48, 22 });
    ImRect bb(r.min, r.max);
    if (ui.take_access_request(id, platform::AccessRequestKind::Toggle)) r.clicked = true;
    // Flipped before painting, so the new state shows in this frame.
    if (r.clicked) flag = !flag;

    ImDrawList* painter = window->DrawList;
    ImVec2 track_min = bb.Min, track_max { bb.Min.x + 40, bb.Min.y + 22 };
    float cy = (track_min.y + track_max.y) * 0.5f;
    painter->AddRectFilled(track_min, track_max, flag ? palette.primary_fill : palette.hover_fill, 11);
    painter->AddRect(track_min, track_max, flag ? palette.primary_fill : palette.border, 11, 0, 1);
    float knob_x = flag ? track_max.x - 11 : track_min.x + 11;
    painter->AddCircleFilled({ knob_x, cy }, 8, flag ? palette.background : palette.text);
    paint_text(painter, font, { track_max.x + 8, cy - label_size.y * 0.5f }, palette.text, label);
    announce(ui, AccessRole::CheckBox, std::string(label), r, flag);
    // The rings go round the track: inside the widget, they would cover the
    // end of its label, which reaches the widget's right edge.
    Response track = r;
    track.min = track_min;
    track.max = track_max;
    paint_focus_outline(ui, track);
    return r.clicked;
}

}  // namespace halvex::ui
