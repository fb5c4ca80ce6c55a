#pragma once
// The sign-in page, the main screen while nobody is signed in: the wordmark
// and the form (password with the one-time code when asked for, or the
// browser), or the device code and "Cancel" while a website sign-in runs.
// Edits only the form's three text buffers; everything else it queues.

#include "app/actions.hpp"
#include "app/state.hpp"
#include "ui/shell/gui_context.hpp"

#include <string>
#include <string_view>
#include <vector>

namespace halvex::ui {

void sign_in_screen(GuiContext& ui, UiState& state, std::vector<AppAction>& actions);
// The same at a given present instant (the lock-out compares with it).
void sign_in_screen(GuiContext& ui, UiState& state, std::vector<AppAction>& actions, MonotonicInstant now);

// One field of the form: true when Enter submitted it in this frame (an Enter
// press ended its editing).
bool login_text_field(GuiContext& ui, std::string_view label, std::string& buffer, bool masked);

void login_page(GuiContext& ui, UiState& state, std::vector<AppAction>& actions, MonotonicInstant now);
void login_form(GuiContext& ui, UiState& state, std::vector<AppAction>& actions, MonotonicInstant now);
void device_code_prompt(GuiContext& ui, const UiState& state, std::vector<AppAction>& actions);

// The page's measures for the available size.
float login_top_space(float available_height, bool code_asked);
float login_wordmark_width(float available_width);
float login_form_width(float available_width);
bool locked_out(const UiState& state, MonotonicInstant now);

}  // namespace halvex::ui
