#include "ui/panels/settings/settings_window.hpp"

#include "install/targets.hpp"
#include "platform/path_text.hpp"
#include "ui/look/theme.hpp"
#include "ui/panels/dialogs/dialog_frame.hpp"
#include "ui/widgets/buttons.hpp"
#include "ui/widgets/fields.hpp"
#include "ui/widgets/response.hpp"
#include "ui/widgets/text.hpp"

#include <algorithm>
#include <imgui_internal.h>

namespace halvex::ui {
namespace {

constexpr std::string_view browse_text = "Browse\xE2\x80\xA6";
constexpr float row_height = 52;
constexpr float browse_width = 104;
constexpr float default_width = 96;

Response small_button(GuiContext& ui, ButtonStyle style, std::string_view text, bool enabled)
{
    return styled_button(ui, style, text, enabled, 0, 32, 14);
}

void queue_save(std::vector<AppAction>& actions)
{
    actions.emplace_back(actions::SaveSettings {});
}

void apply_folder_picks(GuiContext& ui, UiState& state, std::vector<AppAction>& actions)
{
    for (auto& pick : take_folder_picks(folder_pick_queue(ui))) {
        if (!pick.unavailable.empty()) {  // the field stays as it is
            actions.emplace_back(actions::ReportError { std::move(pick.unavailable) });
            continue;
        }
        (pick.is_clap == 1 ? state.settings_form.clap_folder_text : state.settings_form.vst3_folder_text)
            = platform::path_display(pick.path);
        queue_save(actions);
    }
}

const std::filesystem::path& default_folder(const DefaultFolders& defaults, bool is_clap)
{
    return is_clap ? defaults.clap : defaults.vst3;
}

std::string default_hint(const DefaultFolders& defaults, bool is_clap)
{
    return folder_hint(default_folder(defaults, is_clap), defaults.home);
}

// Under a refused folder text: why, and which folder stays saved.
std::optional<std::string> refusal_note(const std::optional<std::string>& refused,
    const std::optional<std::filesystem::path>& saved, const DefaultFolders& defaults, bool is_clap)
{
    if (!refused) return std::nullopt;
    std::string kept = saved ? platform::path_display(*saved) : "the default, " + default_hint(defaults, is_clap);
    return *refused + " The saved folder stays " + kept + ".";
}

}  // namespace

std::string folder_hint(const std::filesystem::path& default_folder, const std::filesystem::path& home)
{
    // A component-wise prefix: "/home/ann" does not contain "/home/anna".
    auto folder = default_folder.begin();
    // An empty home has no components and would count as a prefix of any path, so it is ruled out
    // first.
    bool inside = home.begin() != home.end();
    for (auto part = home.begin(); inside && part != home.end(); ++part, ++folder)
        inside = folder != default_folder.end() && *folder == *part;
    // A default folder equal to home leaves nothing to put after "~/", so it is shown in full like
    // one outside home.
    if (!inside || folder == default_folder.end()) return platform::path_display(default_folder);
    // With home "/home/ann" and default "/home/ann/.clap", the loop above has consumed "/", "home"
    // and "ann"; ".clap" remains and the hint is "~/.clap".
    std::filesystem::path rest;
    for (; folder != default_folder.end(); ++folder)
        rest /= *folder;
    return "~/" + platform::path_display(rest);
}

std::vector<AppAction> settings_modal(GuiContext& ui, UiState& state, const FolderPicker& picker)
{
    std::vector<AppAction> actions;
    // Done before drawing, so the fields show a new pick in this same frame. Picks that arrive
    // while the window is not drawn wait in the queue until it is.
    apply_folder_picks(ui, state, actions);
    FormatTargets targets = format_targets(state.settings, state.hosts);
    // Under the automatic rule the switch follows the detected hosts and the stored enabled flag
    // is ignored. It is worked out anew each frame, so newly found hosts move the switch.
    bool vst3_shown = state.settings.vst3_auto ? targets.vst3 : state.settings.vst3.enabled;
    bool close = dialog_frame(
        ui, "##settings-dialog", 640, [&] { settings_window_body(ui, state, vst3_shown, picker, actions); });
    if (close) {
        // The save goes ahead of the close in the list, so the settings are stored before the
        // window's closing is handled.
        queue_save(actions);
        actions.emplace_back(actions::CloseSettings {});
    }
    return actions;
}

void settings_window_body(
    GuiContext& ui, UiState& state, bool vst3_shown, const FolderPicker& picker, std::vector<AppAction>& actions)
{
    Settings& settings = state.settings;
    SettingsForm& form = state.settings_form;
    const DefaultFolders& defaults = form.default_folders;
    label(ui, heading_text(ui, "Settings"));
    add_space(8);
    if (toggle_switch(ui, settings.clap.enabled, "CLAP")) queue_save(actions);
    folder_row(ui, settings.clap.enabled, true, form.clap_folder_text, defaults, picker, actions,
        refusal_note(form.clap_folder_refused, settings.clap.dir, defaults, true));

    // With the automatic rule on, the switch shows what the rule decides; a
    // click takes the decision over from it.
    if (toggle_switch(ui, vst3_shown, "VST3")) {
        settings.vst3.enabled = vst3_shown;
        settings.vst3_auto = false;
        queue_save(actions);
    }
    folder_row(ui, vst3_shown, false, form.vst3_folder_text, defaults, picker, actions,
        refusal_note(form.vst3_folder_refused, settings.vst3.dir, defaults, false));
    if (!settings.vst3_auto && small_button(ui, ButtonStyle::Quiet, "Set VST3 from my DAWs", true).clicked) {
        settings.vst3_auto = true;
        queue_save(actions);
    }
    add_space(8);
    if (collapsing_header(ui, "Log")) log_section(ui, state, actions);
    add_space(8);
    settings_buttons(ui, state, actions);
}

void folder_row(GuiContext& ui, bool enabled, bool is_clap, std::string& folder_text, const DefaultFolders& defaults,
    const FolderPicker& picker, std::vector<AppAction>& actions, const std::optional<std::string>& note)
{
    // The scope: a disabled row is faded as a whole and nothing in it reacts.
    ImGui::PushID(is_clap ? "clap-folder" : "vst3-folder");  // both rows have a "Browse…"
    ImGui::BeginDisabled(!enabled);
    folder_row_contents(ui, is_clap, folder_text, defaults, picker, actions);
    if (note) label(ui, styled_text(ui, *note, "Small", palette.error), 0, true);
    ImGui::EndDisabled();
    ImGui::PopID();
    add_space(8);
}

void folder_row_contents(GuiContext& ui, bool is_clap, std::string& folder_text, const DefaultFolders& defaults,
    const FolderPicker& picker, std::vector<AppAction>& actions)
{
    float spacing = ImGui::GetStyle().ItemSpacing.x;
    float width = ImGui::GetContentRegionAvail().x - default_width - browse_width - 2 * spacing;
    folder_path_field(ui, folder_text, default_hint(defaults, is_clap), width, actions);
    ImGui::SameLine();
    if (styled_button(ui, ButtonStyle::Secondary, browse_text, true, browse_width, row_height, 14).clicked) {
        std::string start
            = folder_text.empty() ? platform::path_display(default_folder(defaults, is_clap)) : folder_text;
        start_folder_picker(std::move(start), is_clap, folder_pick_queue(ui), ui.repaint_handle(), picker);
    }
    ImGui::SameLine();
    if (styled_button(ui, ButtonStyle::Quiet, "Default", !folder_text.empty(), default_width, row_height, 14).clicked) {
        folder_text.clear();
        queue_save(actions);
    }
}

void folder_path_field(
    GuiContext& ui, std::string& folder_text, const std::string& hint, float width, std::vector<AppAction>& actions)
{
    // The field takes the whole available width: give it an area that wide.
    ImVec2 at = ImGui::GetCursorScreenPos();
    ImVec2 end { at.x + std::max(width, 1.f), at.y + row_height };
    {
        AreaScope area(at, end);
        // Saved when the user has edited it and leaves it, or when assistive
        // technology set it; a field merely entered and left (a paste that
        // brought nothing among) saves nothing.
        Response r = text_field(ui, folder_text, hint, false, row_height, 18);
        if (ImGui::IsItemDeactivatedAfterEdit() || (r.changed && !ImGui::IsItemActive())) queue_save(actions);
    }
    ImGui::ItemSize({ end.x - at.x, row_height });
}

void settings_buttons(GuiContext& ui, const UiState& state, std::vector<AppAction>& actions)
{
    // Update checks and signing out wait until no task runs; closing is possible at any time.
    bool idle = !state.is_busy();
    if (small_button(ui, ButtonStyle::Secondary, "Check for updates", idle).clicked)
        actions.emplace_back(actions::CheckForUpdates {});
    ImGui::SameLine();
    if (small_button(ui, ButtonStyle::Primary, "Close", true).clicked) {
        queue_save(actions);
        actions.emplace_back(actions::CloseSettings {});
    }
    ImGui::SameLine();
    if (small_button(ui, ButtonStyle::Secondary, "Sign out", idle).clicked) {
        actions.emplace_back(actions::SignOut {});
        actions.emplace_back(actions::CloseSettings {});
    }
}

void log_section(GuiContext& ui, const UiState& state, std::vector<AppAction>& actions)
{
    // At most 160 high, shrinking to a shorter log; it follows the newest
    // entry while the user is at the end.
    ImGui::SetNextWindowSizeConstraints({ 0, 0 }, { FLT_MAX, 160 });
    if (ImGui::BeginChild("##log", { ImGui::GetContentRegionAvail().x, 0 }, ImGuiChildFlags_AutoResizeY)) {
        // Read before the rows are drawn, while the scroll range is still that of the earlier
        // content; a new entry therefore does not count as having scrolled away. The 1 allows for
        // fractions: 199.4 of 200 is still the end.
        bool at_end = ImGui::GetScrollY() >= ImGui::GetScrollMaxY() - 1;
        log_rows(ui, state.log);
        if (at_end) ImGui::SetScrollHereY(1.f);
    }
    // ImGui needs EndChild even when BeginChild returned false.
    ImGui::EndChild();
    if (!state.log.empty() && small_button(ui, ButtonStyle::Quiet, "Clear log", true).clicked)
        actions.emplace_back(actions::ClearLog {});
}

// Heights of the log's rows as last drawn at this width; a row not drawn yet
// counts one line.
struct LogRowHeights {
    float width = -1;
    std::vector<float> heights;
};

// Only the rows in view are drawn, so a long log costs next to nothing; the
// rows wrap, so each keeps the height it had when last drawn.
void log_rows(GuiContext& ui, const std::vector<LogEntry>& log)
{
    auto& cache = ui.memory().get_or_insert(ImGui::GetID("##log-row-heights"), LogRowHeights {});
    float width = ImGui::GetContentRegionAvail().x;
    if (width != cache.width || log.size() < cache.heights.size()) cache = { width, {} };
    cache.heights.resize(log.size(), ImGui::GetTextLineHeightWithSpacing());
    float top = ImGui::GetScrollY(), bottom = top + ImGui::GetWindowHeight();
    float y = ImGui::GetCursorPosY();
    std::size_t i = 0;
    for (; i < log.size() && y + cache.heights[i] < top; ++i)
        y += cache.heights[i];
    ImGui::SetCursorPosY(y);
    for (; i < log.size() && y <= bottom; ++i) {
        log_row(ui, log[i]);
        float next = ImGui::GetCursorPosY();
        cache.heights[i] = next - y;
        y = next;
    }
    float rest = 0;
    for (; i < log.size(); ++i)
        rest += cache.heights[i];
    if (rest > 0) ImGui::Dummy({ 1, std::max(0.f, rest - ImGui::GetStyle().ItemSpacing.y) });
}

void log_row(GuiContext& ui, const LogEntry& entry)
{
    static constexpr ImU32 level_colours[] = { palette.muted_text, palette.success, palette.error };
    ImU32 dot = level_colours[std::min<std::size_t>(static_cast<std::size_t>(entry.level), 2)];
    // The time in the monospace face's digits, on the message's baseline, so
    // every message starts in the same column.
    RichText time = styled_text(ui, entry.time, "caption", family_monospace, palette.hint_text);
    RichText message = styled_text(ui, entry.message, "Monospace", palette.text);
    FontChoice time_font = ui.font(time.family, time.size), message_font = ui.font(message.family, message.size);
    auto ascent = [](FontChoice f) { return font_or_current(f)->Ascent * f.size / font_or_current(f)->FontSize; };
    float spacing = ImGui::GetStyle().ItemSpacing.x;
    float time_column = text_size(time_font, "00:00:00").x;

    ImVec2 at = ImGui::GetCursorScreenPos();
    ImGui::BeginGroup();
    place_cursor({ at.x, at.y + std::max(0.f, ascent(message_font) - ascent(time_font)) });
    label(ui, time);
    // The level's dot: a black circle as big as U+25CF at size 8, painted,
    // as the fonts carry no such glyph.
    float dot_x = at.x + time_column + spacing;
    float line = message_font.size;
    ImGui::GetWindowDrawList()->AddCircleFilled({ dot_x + 3, at.y + line * 0.5f }, 2.5f, dot);
    float message_x = dot_x + 6 + spacing;
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    {
        AreaScope column({ message_x, at.y }, { window->ContentRegionRect.Max.x, window->ContentRegionRect.Max.y });
        label(ui, message, 0, true);
    }
    place_cursor({ at.x, ImGui::GetItemRectMax().y });
    ImGui::EndGroup();
}

}  // namespace halvex::ui
