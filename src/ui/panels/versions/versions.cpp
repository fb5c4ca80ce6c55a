#include "ui/panels/versions/versions.hpp"

#include "ui/look/theme.hpp"
#include "ui/shell/containers.hpp"
#include "ui/widgets/boxed_label.hpp"
#include "ui/widgets/buttons.hpp"
#include "ui/widgets/fields.hpp"
#include "ui/widgets/palette.hpp"
#include "ui/widgets/text.hpp"

#include <algorithm>
#include <imgui_internal.h>

namespace halvex::ui {
namespace {

constexpr float body_width = 560;
constexpr float row_height = 40;
constexpr float rows_max_height = 360;
constexpr float row_button_width = 120;

std::string upper_ascii(std::string text)
{
    // Only the bytes a to z change, so multi-byte UTF-8 text passes through intact.
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return text;
}

// A styled button's width before it is placed, so that it can end a row.
float button_width(GuiContext& ui, std::string_view text, float min_width)
{
    // The font and padding must match those styled_button draws with, or the button would not end
    // at the row's edge. Text 50 wide with padding 12 gives 74, which the minimum of 120 raises;
    // text 110 wide gives 134.
    return std::max(min_width, text_size(ui.font(family_semibold, 14), text).x + 2 * theme(ui).button_padding.x);
}

void caption_text(GuiContext& ui, const std::string& channel)
{
    RichText text = styled_text(ui, upper_ascii(channel), "caption", palette.muted_text);
    boxed_label(ui, text, { rgb(0x2A3033), palette.muted_text, 1, 255, { 10, 3 } });
}

// Fills a box as wide as the row buttons' minimum, so the text is centred in the same column as
// "Install" and "Uninstall".
void unavailable_label_contents(GuiContext& ui)
{
    ImVec2 at = ImGui::GetCursorScreenPos();
    float height = theme(ui).interact_height;
    AreaScope box(at, { at.x + row_button_width, at.y + height });
    RichText text = styled_text(ui, "Unavailable", "Body", palette.muted_text);
    float text_height = text_size(ui.font(text.family, text.size), text.text).y;
    place_cursor({ at.x, at.y + (height - text_height) * 0.5f });
    label(ui, text, 0.5f);
}

// Being installed outweighs being downloadable: a version that is both offers "Uninstall". While a
// task is busy the button is drawn but disabled.
void version_row_button(GuiContext& ui, const CatalogEntry& entry, const Release& release, const UiState& state,
    std::vector<AppAction>& actions, ImVec2 row_min, ImVec2 row_max)
{
    VersionChoice choice = version_choice(entry, release.version, state.keep_installed);
    bool enabled = !state.is_busy();
    // Places something against the row's right edge, centred vertically: in a 40-high row a
    // 32-high button starts 4 below the top.
    auto place_right = [&](float width, float height) {
        place_cursor({ row_max.x - width, row_min.y + (row_max.y - row_min.y - height) * 0.5f });
    };
    if (!choice.installed && !choice.downloadable) {
        place_right(row_button_width, theme(ui).interact_height);
        unavailable_label_contents(ui);
        return;
    }
    std::string_view text = choice.installed ? "Uninstall" : "Install";
    ButtonStyle style = choice.installed ? ButtonStyle::Secondary : ButtonStyle::Primary;
    // The width is needed before drawing because the cursor is set at the button's left edge,
    // while it is the right edge that must line up.
    place_right(button_width(ui, text, row_button_width), 32);
    // The action is built only on a click and carries copies of the key and version, so it does
    // not depend on the row outliving this frame.
    if (styled_button(ui, style, text, enabled, row_button_width, 32, 14).clicked)
        if (auto action = version_row_action(entry, release.version, state.keep_installed))
            actions.push_back(std::move(*action));
}

void version_row_label(GuiContext& ui, const Release& release, bool tester, ImVec2 row_min, ImVec2 row_max)
{
    RichText version = styled_text(ui, release.version, "h3", family_heading, palette.text);
    float height = text_size(ui.font(version.family, version.size), version.text).y;
    float middle = (row_min.y + row_max.y) * 0.5f;
    place_cursor({ row_min.x, middle - height * 0.5f });
    Response r = label(ui, version);
    if (!shows_channel_badge(tester, release.channel)) return;
    RichText caption = styled_text(ui, release.channel, "caption", palette.muted_text);
    // The 2 * 3 is the padding of 3 above and below that caption_text gives its box; change both
    // together or the badge leaves the row's middle.
    float badge_height = text_size(ui.font(caption.family, caption.size), caption.text).y + 2 * 3;
    place_cursor({ r.max.x + ImGui::GetStyle().ItemSpacing.x, middle - badge_height * 0.5f });
    caption_text(ui, release.channel);
}

void version_row(GuiContext& ui, const CatalogEntry& entry, const Release& release, const UiState& state,
    std::vector<AppAction>& actions)
{
    // Without a manifest nobody counts as a tester, so no badge is drawn.
    bool tester = state.manifest && state.manifest->tester;
    ImVec2 at = ImGui::GetCursorScreenPos();
    ImVec2 max { at.x + ImGui::GetContentRegionAvail().x, at.y + row_height };
    // Claims the row's space in the list before its parts are placed by absolute position, so the
    // layout advances by exactly row_height whatever they draw.
    ImGui::ItemSize({ max.x - at.x, row_height });
    ImGui::ItemAdd({ at, max }, 0);
    AreaScope row(at, max);
    version_row_label(ui, release, tester, at, max);
    version_row_button(ui, entry, release, state, actions, at, max);
}

void version_rows(GuiContext& ui, const CatalogEntry& entry, const UiState& state, std::vector<AppAction>& actions)
{
    auto n = static_cast<float>(entry.versions.size());
    // There is one gap fewer than rows: 3 rows with a spacing of 8 need 3 * 40 + 2 * 8 = 136. Past
    // 360 the list stops growing and scrolls.
    float content = n * row_height + std::max(n - 1, 0.f) * ImGui::GetStyle().ItemSpacing.y;
    ImGui::BeginChild("##version-rows", { ImGui::GetContentRegionAvail().x, std::min(content, rows_max_height) },
        ImGuiChildFlags_None, ImGuiWindowFlags_NoBackground | ImGuiWindowFlags_NavFlattened);
    for (std::size_t i = 0; i < entry.versions.size(); ++i) {
        const Release& release = entry.versions[i];
        // The version and the index together form the identifier, so two releases with the same
        // version text still have separate buttons. Both must be popped again.
        ImGui::PushID(release.version.data(), release.version.data() + release.version.size());
        ImGui::PushID(static_cast<int>(i));
        version_row(ui, entry, release, state, actions);
        ImGui::PopID();
        ImGui::PopID();
    }
    ImGui::EndChild();
}

void keep_installed_box(GuiContext& ui, const InstalledRecord& main_copy, UiState& state)
{
    // The identifier stays fixed whatever the version text holds.
    check_box(ui, state.keep_installed, keep_installed_label(main_copy.version), "##keep-installed");
}

}  // namespace

VersionChoice version_choice(const CatalogEntry& entry, std::string_view version, bool keep_installed)
{
    const auto& main = entry.main_copy;
    VersionChoice c;
    c.installed = (main && main->version == version)
        || std::ranges::any_of(entry.side_copies, [&](const InstalledRecord& r) { return r.version == version; });
    c.downloadable
        = std::ranges::any_of(entry.versions, [&](const Release& r) { return r.version == version && !r.url.empty(); });
    // With 1.2.0 as the main copy and the box ticked, 1.1.0 goes beside it, while 1.2.0 itself
    // does not. Without a main copy there is nothing to keep, so this is false.
    c.side = keep_installed && main && main->version != version;
    return c;
}

std::optional<AppAction> version_row_action(const CatalogEntry& entry, std::string_view version, bool keep_installed)
{
    VersionChoice c = version_choice(entry, version, keep_installed);
    if (!c.installed && !c.downloadable) return std::nullopt;
    OperationKind kind = c.installed ? OperationKind::Uninstall : OperationKind::Install;
    return actions::RequestVersionOperation { entry.key, std::string(version), c.side, kind };
}

bool shows_channel_badge(bool tester, std::string_view channel)
{
    // The match is exact: "Beta" or "stable" gets no badge.
    return tester && (channel == "alpha" || channel == "beta");
}

std::string keep_installed_label(std::string_view version)
{
    return "Keep " + std::string(version) + " installed too";
}

void versions_modal(GuiContext& ui, UiState& state, std::vector<AppAction>& actions)
{
    if (!state.versions_key) return;
    // Points into state.rows, so it holds only until the rows are rebuilt. Drawing merely queues
    // actions, which keeps it valid for the whole body.
    const CatalogEntry* entry = find_row(state, *state.versions_key);
    if (!entry) {
        actions.push_back(actions::CloseVersions {});
        return;
    }
    bool close = false;
    begin_modal(ui, "##versions", body_width, DialogFrame {}, close);
    versions_dialog_body(ui, *entry, state, actions);
    end_modal();
    if (close) actions.push_back(actions::CloseVersions {});
}

void versions_dialog_body(GuiContext& ui, const CatalogEntry& entry, UiState& state, std::vector<AppAction>& actions)
{
    claim_width(body_width);
    label(ui, heading_text(ui, entry.display_name), 0, true);
    add_space(8);
    version_rows(ui, entry, state, actions);
    if (entry.main_copy) {
        add_space(8);
        keep_installed_box(ui, *entry.main_copy, state);
    }
    add_space(8);
    // The keyboard starts on "Close", not on the first row's "Install": Enter
    // alone never installs a version (the newest may be an alpha).
    Response close = styled_button(ui, ButtonStyle::Secondary, "Close", true, 0, 32, 14);
    start_focus_here(ui, close);
    if (close.clicked) actions.push_back(actions::CloseVersions {});
}

}  // namespace halvex::ui
