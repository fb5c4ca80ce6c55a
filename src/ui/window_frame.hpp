#pragma once
// The window's own frame, drawn every frame in place of system decorations:
// the 48 high title bar (Settings, the product icon, the window buttons), the
// outline with its 8 px resize edges, and the "Launch blocked" screen shown
// when start-up failed.

#include "app/actions.hpp"
#include "ui/shell/containers.hpp"
#include "ui/shell/gui_context.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace halvex::ui {

inline constexpr float title_bar_height = 48;

enum class WindowButton : std::uint8_t { Minimise = 0, Maximise = 1, Restore = 2, Close = 3 };
std::string_view window_button_hover_text(WindowButton button);

struct TitleBarInputs {
    int logo_variant = 0;
    bool show_settings = false;
    bool show_spinner = false;
    std::vector<AppAction>& actions;
};

// The content of the frame's top panel.
void title_bar_panel(GuiContext& context, const TitleBarInputs& inputs);
// Draws the bar into the top 48 of the area left by earlier panels.
void title_bar(GuiContext& context, const TitleBarInputs& inputs);
void settings_button(GuiContext& context, const TitleBarInputs& inputs);

// The edge a press at `pointer` resizes the window by, given the screen
// rectangle; none farther than 8 from every edge.
std::optional<platform::WindowEdge> resize_edge_at(ImVec2 pointer, ImVec2 min, ImVec2 max);
ImGuiMouseCursor resize_cursor(platform::WindowEdge direction);
// The outline and, unless maximised, the resize edges; last in the frame.
void resize_borders(GuiContext& context);

// The start-up error screen: the red frame, the card inside it, its text.
void launch_blocked_frame(GuiContext& context, const std::string& error_text);
void launch_blocked_panel(GuiContext& context, const std::string& error_text);
void launch_blocked_card(GuiContext& context, const std::string& error_text);

}  // namespace halvex::ui
