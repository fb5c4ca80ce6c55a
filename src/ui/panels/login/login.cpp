#include "ui/panels/login/login.hpp"

#include "ui/look/logos.hpp"
#include "ui/look/theme.hpp"
#include "ui/shell/images.hpp"
#include "ui/widgets/boxed_label.hpp"
#include "ui/widgets/buttons.hpp"
#include "ui/widgets/feedback.hpp"
#include "ui/widgets/fields.hpp"
#include "ui/widgets/palette.hpp"
#include "ui/widgets/text.hpp"

#include <algorithm>
#include <cmath>
#include <imgui_internal.h>

namespace halvex::ui {
namespace {

// The buttons use both values too, which keeps them level with the fields.
constexpr float field_height = 72;
constexpr float field_text_size = 24;

struct FieldResult {
    bool submitted = false;
    bool editing = false;
};

// Enter ends the editing of a single-line field in the frame it is pressed,
// so a field submits when it was being edited at the end of the last frame,
// is not any more, and Enter was pressed in this one.
FieldResult form_field(GuiContext& ui, std::string_view label, std::string& buffer, bool masked)
{
    Response r = text_field(ui, buffer, label, masked, field_height, field_text_size);
    // GetActiveID is 0 while nothing is active, so without the first test a field with ID 0 would
    // seem to be edited.
    bool editing = r.id != 0 && ImGui::GetActiveID() == r.id;
    // The key is seeded with the field's ID, so each field has a flag of its own.
    bool& was_editing = ui.memory().get_or_insert<bool>(ImHashStr("login.editing", 0, r.id), false);
    bool enter = ImGui::IsKeyPressed(ImGuiKey_Enter, false) || ImGui::IsKeyPressed(ImGuiKey_KeypadEnter, false);
    // Leaving a field by a click ends the editing as well, but without Enter it submits nothing.
    FieldResult out { enter && was_editing && !editing, editing };
    // Stored after the result is worked out, since the comparison needs the value of the last
    // frame.
    was_editing = editing;
    return out;
}

bool& code_focus_flag(GuiContext& ui)
{
    // The ID depends on the ID stack, so the code field and the buttons reach the same flag only
    // because both run directly under login_form's PushID.
    return ui.memory().get_or_insert<bool>(ImGui::GetID("##code-focus"), false);
}

// The one-time code field takes the keyboard focus by itself after a
// submission, so the code can be typed at once when the website asks for it.
FieldResult code_field(GuiContext& ui, UiState& state)
{
    bool& focus = code_focus_flag(ui);
    if (focus) {
        ImGui::SetKeyboardFocusHere();
        ui.request_repaint();
    }
    FieldResult out = form_field(ui, "One-time code", state.sign_in_form.code_text, false);
    if (out.editing) code_focus_flag(ui) = false;
    return out;
}

void device_code_text(GuiContext& ui, const std::string& user_code)
{
    RichText code { user_code, std::string(family_monospace), 18, palette.text };
    boxed_label(ui, code, { palette.raised_fill, palette.primary_fill, 1, 4, { 12, 6 } }, 0.5f);
}

void login_buttons(GuiContext& ui, UiState& state, std::vector<AppAction>& actions, bool submitted, bool locked)
{
    bool idle = !state.is_busy();
    float spacing = ImGui::GetStyle().ItemSpacing.x;
    // A column of 720 with a spacing of 8 gives two buttons of 356.
    float width = std::floor((ImGui::GetContentRegionAvail().x - spacing) * 0.5f);
    // A lock-out blocks the password sign-in alone; the browser button depends on `idle` only.
    Response sign_in
        = styled_button(ui, ButtonStyle::Primary, "Sign in", idle && !locked, width, field_height, field_text_size);
    ImGui::SameLine();
    Response browser
        = styled_button(ui, ButtonStyle::Secondary, "Sign in with browser", idle, width, field_height, field_text_size);
    // Enter does not pass through the button, so the button's conditions are repeated for it.
    if (sign_in.clicked || (idle && !locked && submitted)) {
        // Set even if no code is asked for yet: the flag waits until the code field is first
        // drawn.
        code_focus_flag(ui) = true;
        actions.push_back(actions::SignInWithPassword {});
    }
    if (browser.clicked) actions.push_back(actions::SignInWithBrowser {});
}

// Whenever the screen opens (at start, after signing out) the keyboard goes
// to the user-name field, until that field has it.
bool identifier_wants_focus(GuiContext& ui)
{
    int frame = ImGui::GetFrameCount();
    int& last_drawn = ui.memory().get_or_insert<int>(ImGui::GetID("##last-drawn"), -2);
    bool& pending = ui.memory().get_or_insert<bool>(ImGui::GetID("##identifier-focus"), false);
    if (last_drawn != frame - 1) pending = true;
    last_drawn = frame;
    return pending;
}

bool identifier_field(GuiContext& ui, UiState& state)
{
    bool focus = identifier_wants_focus(ui);
    ImGuiID before = ImGui::GetActiveID();
    FieldResult out = form_field(ui, "Username or email", state.sign_in_form.identifier_text, false);
    if (out.editing) {
        ui.memory().insert<bool>(ImGui::GetID("##identifier-focus"), false);
    } else if (focus && before == 0) {
        // By identifier, and only while nothing else is being used: the
        // person may already have clicked into another field.
        ImGui::ActivateItemByID(ImGui::GetItemID());
        ui.request_repaint();
    }
    return out.submitted;
}

void password_form(GuiContext& ui, UiState& state, std::vector<AppAction>& actions, MonotonicInstant now)
{
    bool locked = locked_out(state, now);
    bool submitted = identifier_field(ui, state);
    submitted |= login_text_field(ui, "Password", state.sign_in_form.password_text, true);
    if (state.sign_in_form.code_asked) submitted |= code_field(ui, state).submitted;
    if (state.sign_in_form.sign_in_message)
        label(ui, { *state.sign_in_form.sign_in_message, std::string(family_proportional), 18, palette.error }, 0, true,
            website_message_lines);
    // The form enables itself again when the lock-out ends, input or not.
    if (locked) ui.request_repaint_after(std::chrono::seconds(1));
    login_buttons(ui, state, actions, submitted, locked);
    if (state.busy_with(TaskKind::PasswordSignIn)) spinner(ui, 16, palette.text, 0.5f);
}

}  // namespace

float login_top_space(float available_height, bool code_asked)
{
    // A height of 1000 gives 260, or 180 with the code field. Below 512, without the code field,
    // the minimum of 16 applies.
    float t = (available_height - (code_asked ? 640.f : 480.f)) * 0.5f;
    return round_to_32nd(std::max(t, 16.f));
}

float login_wordmark_width(float available_width)
{
    // A width of 1000 gives 880, one of 500 gives 436; the lower limit keeps the width positive in
    // a tiny window.
    return std::max(std::min(available_width - 64, 880.f), 1.f);
}

float login_form_width(float available_width)
{
    // A width of 1000 gives 720, one of 500 gives 468.
    return std::clamp(available_width - 32, 1.f, 720.f);
}

bool locked_out(const UiState& state, MonotonicInstant now)
{
    return state.sign_in_form.locked_until && now < *state.sign_in_form.locked_until;
}

bool login_text_field(GuiContext& ui, std::string_view label, std::string& buffer, bool masked)
{
    return form_field(ui, label, buffer, masked).submitted;
}

void sign_in_screen(GuiContext& ui, UiState& state, std::vector<AppAction>& actions)
{
    sign_in_screen(ui, state, actions, std::chrono::steady_clock::now());
}

void sign_in_screen(GuiContext& ui, UiState& state, std::vector<AppAction>& actions, MonotonicInstant now)
{
    ImGui::BeginChild("##login-scroll", ImGui::GetContentRegionAvail(), ImGuiChildFlags_None,
        ImGuiWindowFlags_NoBackground | ImGuiWindowFlags_NavFlattened);
    login_page(ui, state, actions, now);
    // ImGui wants EndChild whatever BeginChild returned.
    ImGui::EndChild();
}

void login_page(GuiContext& ui, UiState& state, std::vector<AppAction>& actions, MonotonicInstant now)
{
    ImVec2 available = ImGui::GetContentRegionAvail();
    ImVec2 start = ImGui::GetCursorScreenPos();
    add_space(login_top_space(available.y, state.sign_in_form.code_asked));

    float wordmark = login_wordmark_width(available.x);
    place_cursor({ start.x + round_to_32nd((available.x - wordmark) * 0.5f), ImGui::GetCursorScreenPos().y });
    wordmark_logo(ui, state.logo_variant, wordmark);
    place_cursor({ start.x, ImGui::GetCursorScreenPos().y });
    add_space(48);

    // The form column, centred; the page grows to take it in and scrolls.
    float width = login_form_width(available.x);
    ImVec2 at { start.x + round_to_32nd((available.x - width) * 0.5f), ImGui::GetCursorScreenPos().y };
    float bottom = at.y;
    {
        AreaScope column(at, { at.x + width, at.y + 100000 });
        ImGui::BeginGroup();
        login_form(ui, state, actions, now);
        ImGui::EndGroup();
        bottom = ImGui::GetItemRectMax().y;
    }
    ImGui::Dummy({ available.x, bottom - at.y });
}

void login_form(GuiContext& ui, UiState& state, std::vector<AppAction>& actions, MonotonicInstant now)
{
    ImGui::PushID("##login-form");
    // A running password sign-in stays on the form, with its buttons disabled and a spinner below.
    if (state.busy_with(TaskKind::WebsiteSignIn))
        device_code_prompt(ui, state, actions);
    else
        password_form(ui, state, actions, now);
    ImGui::PopID();
}

void device_code_prompt(GuiContext& ui, const UiState& state, std::vector<AppAction>& actions)
{
    ImGui::BeginGroup();
    if (state.sign_in_form.device_prompt) {
        label(ui, styled_text(ui, "Check that the browser shows this code.", "Body", palette.muted_text), 0.5f);
        device_code_text(ui, state.sign_in_form.device_prompt->user_code);
    }
    spinner(ui, 16, palette.text, 0.5f);
    ImGui::EndGroup();
    float width = ImGui::GetContentRegionAvail().x;
    if (styled_button(ui, ButtonStyle::Secondary, "Cancel", true, width, field_height, field_text_size).clicked)
        actions.push_back(actions::CancelSignIn {});
}

}  // namespace halvex::ui
