/*
 * Builds and draws the menu of less common actions for one release row. The entries are plain data
 * worked out from the catalog entry, and they are rebuilt in each frame the menu is open: once to
 * count them for the placement, once to draw them. The chevron button handles its own click, opens
 * the popup and paints the frame before the entries go on top. A chosen entry is appended to the
 * caller's action list, so no operation starts here.
 */
#include "ui/panels/list/row_menu.hpp"

#include "ui/panels/list/row_contents.hpp"
#include "ui/widgets/buttons.hpp"
#include "ui/widgets/palette.hpp"

#include <algorithm>
#include <imgui_internal.h>

namespace halvex::ui {
namespace {

// menu_position works out the menu's height from these before the popup exists. entry_height is
// not handed to menu_item, so it has to agree with the height those items are drawn at.
constexpr float menu_width = 176;
constexpr float menu_margin = 4;
constexpr float entry_height = 32;
constexpr float entry_spacing = 2;

// The result refers into `row` and is valid as long as `row` is. When the main copy's version is
// missing from `versions`, the offered release stands in, so there is a channel to compare with in
// that case too.
const Release& reference_release(const CatalogEntry& row)
{
    if (row.main_copy) {
        auto it
            = std::ranges::find_if(row.versions, [&](const Release& r) { return r.version == row.main_copy->version; });
        if (it != row.versions.end()) return *it;
    }
    return row.offered;
}

bool installed_version(const CatalogEntry& row, const std::string& version)
{
    if (row.main_copy && row.main_copy->version == version) return true;
    return std::ranges::any_of(row.side_copies, [&](const InstalledRecord& r) { return r.version == version; });
}

// The installed version itself must be listed with a download URL; a newer downloadable release
// does not count.
bool repairable(const CatalogEntry& row)
{
    return row.main_copy && std::ranges::any_of(row.versions, [&](const Release& r) {
        return r.version == row.main_copy->version && !r.url.empty();
    });
}

// Below the button, right edges aligned; above it when the window has no
// room below, so that no entry ends up off screen.
ImVec2 menu_position(ImVec2 button_min, ImVec2 button_max, std::size_t entries)
{
    auto n = static_cast<float>(entries);
    // Four entries give 4 * 32 + 3 * 2 + 2 * 4 = 142.
    float height = n * entry_height + (n - 1) * entry_spacing + 2 * menu_margin;
    float y = button_max.y;
    // The lower limit of 0 keeps the first entries visible when there is too little room above as
    // well.
    if (y + height > ImGui::GetIO().DisplaySize.y) y = std::max(0.f, button_min.y - height);
    // x is the menu's right edge; the caller passes the pivot { 1, 0 } to match.
    return { button_max.x, y };
}

// The popup is opened without a background, so this has to run before the entries are added: later
// drawing covers earlier drawing.
void paint_menu_frame()
{
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    ImDrawList* painter = window->DrawList;
    ImVec2 min = window->Pos, max { window->Pos.x + window->Size.x, window->Pos.y + window->Size.y };
    // The shadow falls outside the popup, whose own clip rectangle would cut it off.
    painter->PushClipRect({ 0, 0 }, ImGui::GetIO().DisplaySize);
    paint_shadow(painter, min, max, { 0, 4 }, 12, rgb(0x000000, 64), 8);
    painter->AddRectFilled(min, max, palette.raised_fill, 8);
    painter->AddRect(min, max, palette.border, 8, 0, 1);
    painter->PopClipRect();
}

void paint_chevron(ImDrawList* painter, ImVec2 min, float side, ImU32 colour)
{
    // With a side of 34, k is 5.1 and the stroke 1.632. The lower limits keep the arrow legible on
    // small squares.
    float cx = min.x + side * 0.5f, cy = min.y + side * 0.5f;
    float k = std::clamp(side * 0.15f, 5.f, 12.f);
    ImVec2 points[] = { { cx - k, cy - 0.4f * k }, { cx, cy + 0.6f * k }, { cx + k, cy - 0.4f * k } };
    painter->AddPolyline(points, 3, colour, ImDrawFlags_None, std::max(0.32f * k, 1.6f));
}

}  // namespace

std::vector<Release> other_channel_releases(const CatalogEntry& row)
{
    const std::string current = reference_release(row).channel;
    std::vector<Release> kept;
    for (const Release& r : row.versions) {
        // Installed releases are passed over before their channel counts as taken, so an older
        // release of the same channel can fill the place.
        if (r.url.empty() || r.channel == current || installed_version(row, r.version)) continue;
        // The first release met in a channel wins, so the result is the newest one as long as
        // `versions` lists newer releases first.
        if (std::ranges::any_of(kept, [&](const Release& k) { return k.channel == r.channel; })) continue;
        kept.push_back(r);
    }
    return kept;
}

std::vector<MenuEntry> row_menu_entries(const CatalogEntry& row)
{
    std::vector<MenuEntry> entries;
    // Side copies alone do not count: such a row still offers to find an installation and says
    // "Install".
    bool installed = row.main_copy.has_value();
    if (!installed)
        entries.push_back({ "Find existing installation", false, actions::FindExistingInstallation { row.key } });
    for (const Release& r : other_channel_releases(row)) {
        std::string verb = installed ? "Switch to" : "Install";
        entries.push_back({ verb + " " + r.channel + " " + r.version, false,
            actions::RequestVersionOperation { row.key, r.version, false, OperationKind::Install } });
    }
    entries.push_back({ "All versions", false, actions::ShowVersions { row.key } });
    if (repairable(row))
        entries.push_back({ "Repair", false, actions::RequestOperation { row.key, OperationKind::Repair } });
    if (installed)
        entries.push_back({ "Uninstall", true, actions::RequestOperation { row.key, OperationKind::Uninstall } });
    return entries;
}

void row_actions_scope(GuiContext& ui, const CatalogEntry& row, const UiState& state, ImVec2 min, ImVec2 max,
    ImU32 chevron, std::vector<AppAction>& actions)
{
    AreaScope area(min, max);
    row_actions_button(ui, row, state, min, max, chevron, actions);
}

void row_actions_button(GuiContext& ui, const CatalogEntry& row, const UiState& state, ImVec2 min, ImVec2 max,
    ImU32 chevron, std::vector<AppAction>& actions)
{
    bool enabled = !state.is_busy();
    // The width sets the side and max.y is ignored, so the square hangs from the top of the area.
    float side = max.x - min.x;
    ImRect square(min, { min.x + side, min.y + side });
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    // Both IDs are hashed with the current ID stack; two rows drawn under the same stack would
    // share one button and one menu.
    ImGuiID id = window->GetID("##row-actions");
    ImGuiID popup = window->GetID("##row-actions-menu");

    Response r { id, square.Min, square.Max, enabled };
    ImGuiItemFlags flags = enabled ? ImGuiItemFlags_None : ImGuiItemFlags_Disabled | ImGuiItemFlags_NoNav;
    // ItemAdd is false for a clipped button, which then takes no input but is still announced
    // below.
    if (ImGui::ItemAdd(square, id, nullptr, flags) && enabled) {
        r.clicked = ImGui::ButtonBehavior(square, id, &r.hovered, &r.held, ImGuiButtonFlags_NoHoveredOnFocus);
        r.focused = has_keyboard_focus(ui, id);
    }
    ImDrawList* painter = window->DrawList;
    if (r.hovered && enabled)
        painter->AddRectFilled(
            { square.Min.x + 4, square.Min.y + 4 }, { square.Max.x - 4, square.Max.y - 4 }, rgb(0xFFFFFF, 18), 4);
    paint_chevron(painter, square.Min, side, enabled ? chevron : palette.hint_text);
    announce(ui, AccessRole::Button, more_actions_label(row), r);
    paint_focus_outline(ui, r);

    // While the menu is open the button lies outside it: a press there closes
    // the menu and cannot reach the button, so a click toggles.
    if (r.clicked && !ImGui::IsPopupOpen(popup, ImGuiPopupFlags_None)) ImGui::OpenPopupEx(popup);
    if (!ImGui::IsPopupOpen(popup, ImGuiPopupFlags_None)) return;

    // These settings go to the next window begun, so they must stay behind the early return above;
    // otherwise they would land on some other window.
    ImGui::SetNextWindowPos(
        menu_position(square.Min, square.Max, row_menu_entries(row).size()), ImGuiCond_Always, { 1, 0 });
    ImGui::SetNextWindowSizeConstraints({ menu_width, 0 }, { menu_width, FLT_MAX });
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, { menu_margin, menu_margin });
    ImGui::PushStyleVar(ImGuiStyleVar_PopupBorderSize, 0.f);
    bool open = ImGui::BeginPopupEx(popup,
        ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoSavedSettings
            | ImGuiWindowFlags_NoBackground);
    // Popped before the test, so that both paths leave the style stack balanced and the entries do
    // not inherit the values.
    ImGui::PopStyleVar(2);
    if (!open) return;
    paint_menu_frame();
    row_actions_menu(ui, row, actions);
    ImGui::EndPopup();
}

void row_actions_menu(GuiContext& ui, const CatalogEntry& row, std::vector<AppAction>& actions)
{
    // The vertical gap must be the one menu_position counted with.
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, { ImGui::GetStyle().ItemSpacing.x, entry_spacing });
    for (MenuEntry& entry : row_menu_entries(row)) {
        // The text serves as the ID, so two entries of one menu must not read the same.
        ImGui::PushID(entry.text.c_str());
        if (menu_item(ui, entry.text, entry.danger).clicked) {
            // The entries are a temporary list of this call, so the action can be moved out; the
            // loop still draws the rest.
            actions.push_back(std::move(entry.action));
            ImGui::CloseCurrentPopup();
        }
        ImGui::PopID();
    }
    ImGui::PopStyleVar();
}

}  // namespace halvex::ui
