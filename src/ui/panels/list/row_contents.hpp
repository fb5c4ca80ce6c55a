#pragma once
// What a release row shows and what its buttons do, worked out from the
// catalog entry and the UI state alone.

#include "app/actions.hpp"
#include "app/state.hpp"
#include "ui/shell/containers.hpp"
#include "ui/widgets/buttons.hpp"

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace halvex::ui {

// The operation in progress belongs to this row.
bool row_running(const CatalogEntry& row, const UiState& state);
// An alpha or beta release offered to an account with the tester right.
bool badge_shown(const CatalogEntry& row, const UiState& state);
// "INSTALLING", "UPDATING", "REPAIRING", "UNINSTALLING".
std::string_view running_label(OperationKind kind);

struct StatusButton {
    std::string text;
    RowButtonStyle style = RowButtonStyle::Dark;
    bool enabled = false;
    std::optional<AppAction> action;  // none: a click queues nothing
    std::string accessible_label;  // the text, then the product name
};
// None for the Manager's own row while no release list is held.
std::optional<StatusButton> status_button(const CatalogEntry& row, const UiState& state);

// "More actions for {}" with the product name.
std::string more_actions_label(const CatalogEntry& row);

// The running row's bar: received over size when the size is known and
// not 0, else no fraction (the endless bar).
std::optional<float> row_progress_fraction(const UiState& state);

// Sizes of a card that follow from its height alone.
struct CardMetrics {
    float inset = 0;
    float name_size = 0;  // where the fitting of the name starts
    float strip_height = 0;
    float status_text_size = 0;
};
CardMetrics card_metrics(float tile_height);

// Steps the size down by 1 while it is above 15 and the widest word at that
// size is wider than `room`; the last size reached is kept.
float fitted_name_size(float start, float room, const std::function<float(float)>& widest_word_at);
// Lines of the given height in the space, 1 or 2.
int name_line_count(float space, float line_height);

struct BadgeColours {
    ImU32 border = 0;
    ImU32 fill = 0;
    ImU32 text = 0;
};
BadgeColours badge_colours(std::string_view channel);
// "{} release" with the channel as the release gives it.
std::string badge_label(std::string_view channel);

}  // namespace halvex::ui
