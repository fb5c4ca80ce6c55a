/*
 * Turns a catalog entry and the UI state into plain values for the row drawing: button text, style
 * and action, labels, sizes and colours. Nothing here draws or queues; status_button only stores
 * the action that a click should queue. Text measuring comes in as a callback, so the name fitting
 * needs no font of its own.
 */
#include "ui/panels/list/row_contents.hpp"

#include "ui/widgets/palette.hpp"

#include <algorithm>
#include <cmath>

namespace halvex::ui {
namespace {

// Each colour channel moved `share` of the way from `from` to `to`.
ImU32 mix(ImU32 from, ImU32 to, float share)
{
    // Works in float because `to` may be the smaller value and an unsigned difference would wrap.
    // Going from 16 to 240 with a share of 0.25 gives 72. The share must stay within 0 to 1, or a
    // channel could spill into its neighbour's bits.
    auto channel = [&](int shift) {
        float a = static_cast<float>(from >> shift & 0xff), b = static_cast<float>(to >> shift & 0xff);
        return static_cast<ImU32>(std::lround(a + (b - a) * share)) << shift;
    };
    // The result is opaque whatever alpha the two inputs had.
    return channel(IM_COL32_R_SHIFT) | channel(IM_COL32_G_SHIFT) | channel(IM_COL32_B_SHIFT) | IM_COL32_A_MASK;
}

std::string labelled(std::string_view text, const CatalogEntry& row)
{
    return std::string(text) + " " + row.display_name;
}

StatusButton manager_button(const CatalogEntry& row, bool idle)
{
    // Any offer but Update, Install included, ends in the disabled "Up to date" button without an
    // action.
    if (row.offer == OfferState::Update)
        return { "Update", RowButtonStyle::Light, idle, actions::RequestOperation { row.key, OperationKind::Update } };
    return { "Up to date", RowButtonStyle::Quiet, false, std::nullopt };
}

StatusButton product_button(const CatalogEntry& row, bool idle)
{
    switch (row.offer) {
    case OfferState::Install:
        return { "Install", RowButtonStyle::Dark, idle, actions::RequestOperation { row.key, OperationKind::Install } };
    case OfferState::Update:
        return { "Update", RowButtonStyle::Light, idle, actions::RequestOperation { row.key, OperationKind::Update } };
    case OfferState::UpToDate:
        break;
    }
    // With only side-by-side copies installed, the button opens the versions: the uninstall
    // request below is given just the key and the kind, not which copy to remove.
    if (!row.main_copy && !row.side_copies.empty())
        return { "Versions", RowButtonStyle::Quiet, idle, actions::ShowVersions { row.key } };
    return { "Uninstall", RowButtonStyle::Quiet, idle,
        actions::RequestOperation { row.key, OperationKind::Uninstall } };
}

}  // namespace

bool row_running(const CatalogEntry& row, const UiState& state)
{
    // A true result also guarantees that running_operation is set, which the drawing of the
    // running label depends on.
    return state.task.running_operation && state.task.running_operation->key == row.key;
}

bool badge_shown(const CatalogEntry& row, const UiState& state)
{
    // The channel match is exact and lower case, and an entry without a download URL gets no
    // badge.
    return state.manifest && state.manifest->tester && !row.offered.url.empty()
        && (row.offered.channel == "alpha" || row.offered.channel == "beta");
}

std::string_view running_label(OperationKind kind)
{
    switch (kind) {
    case OperationKind::Install:
        return "INSTALLING";
    case OperationKind::Update:
        return "UPDATING";
    case OperationKind::Repair:
        return "REPAIRING";
    case OperationKind::Uninstall:
        return "UNINSTALLING";
    }
    return "";
}

std::optional<StatusButton> status_button(const CatalogEntry& row, const UiState& state)
{
    // Until a release list has been loaded, nobody knows whether a newer
    // Manager is published: its row claims nothing.
    if (row.is_manager && !state.manifest) return std::nullopt;
    bool idle = !state.is_busy();
    StatusButton button = row.is_manager ? manager_button(row, idle) : product_button(row, idle);
    button.accessible_label = labelled(button.text, row);
    return button;
}

std::string more_actions_label(const CatalogEntry& row)
{
    return "More actions for " + row.display_name;
}

std::optional<float> row_progress_fraction(const UiState& state)
{
    if (!state.task.progress || !state.task.progress->size || *state.task.progress->size == 0) return std::nullopt;
    // Divides in double, since float cannot hold large counts exactly; only the quotient is
    // narrowed.
    return static_cast<float>(
        static_cast<double>(state.task.progress->received) / static_cast<double>(*state.task.progress->size));
}

CardMetrics card_metrics(float h)
{
    // Each size is a share of the height held within limits. A height of 200 gives a strip of 56,
    // inset 22, name 32 and status text 20.16; at 112 the strip would be 31.36 and is raised to
    // 34, and its text to 14.
    float strip = std::clamp(h * 0.28f, 34.f, 88.f);
    return { std::clamp(h * 0.11f, 12.f, 40.f), std::clamp(h * 0.16f, 15.f, 64.f), strip,
        std::clamp(strip * 0.36f, 14.f, 30.f) };
}

float fitted_name_size(float start, float room, const std::function<float(float)>& widest_word_at)
{
    float s = start;
    // The last step can end just below 15: from 17.5, a word that never fits gives 16.5, 15.5,
    // then 14.5. A start of 15 or less is returned unmeasured.
    while (s > 15 && widest_word_at(s) > room)
        s -= 1;
    return s;
}

int name_line_count(float space, float line_height)
{
    // Written as a negation so that NaN is caught along with zero and negative heights.
    if (!(line_height > 0)) return 1;
    float n = std::floor(space / line_height);
    // Too little or negative space still gives one line, so a name is never dropped: 50 over 24
    // gives 2, 47 over 24 gives 1.
    return n >= 2 ? 2 : 1;
}

BadgeColours badge_colours(std::string_view channel)
{
    // A channel other than beta or alpha falls back to the muted colour. The fill takes 16% of the
    // chosen colour, and the text moves 30% from it towards the normal text colour.
    ImU32 c = channel == "beta" ? palette.warning : channel == "alpha" ? palette.error : palette.muted_text;
    return { c, mix(palette.dialog_fill, c, 0.16f), mix(c, palette.text, 0.3f) };
}

std::string badge_label(std::string_view channel)
{
    return std::string(channel) + " release";
}

}  // namespace halvex::ui
