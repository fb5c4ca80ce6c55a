/*
 * Builds catalogue rows, a signed-in state that holds them, and plain-text forms of queued
 * actions. A release goes into a product row, which derives its own key and installed copy; rows
 * then go into a state whose manifest lists their releases. The action texts carry the same keys,
 * so a test can name a row and its expected action as strings.
 */
#pragma once
// Release rows and UI states for the list's tests, and actions as text so
// that a test can compare what was queued.

#include "app/actions.hpp"
#include "app/state.hpp"

#include <string>
#include <vector>

namespace halvex::test {

inline Release release(std::string name, std::string version, std::string channel = "stable", bool downloadable = true)
{
    Release r;
    r.display_name = std::move(name);
    r.version = std::move(version);
    r.channel = std::move(channel);
    // Reads r, because name and version have been moved from by now.
    if (downloadable) r.url = "https://example.test/" + r.display_name + "-" + r.version + ".zip";
    r.size = 1000;
    return r;
}

inline InstalledRecord installed(const CatalogEntry& row, std::string version, bool side = false)
{
    InstalledRecord record;
    record.key = row.key;
    record.name = row.display_name;
    record.version = std::move(version);
    record.side = side;
    return record;
}

// A product offering its first version; more versions may follow, newest first.
inline CatalogEntry product(std::string name, OfferState offer, std::vector<Release> versions = {})
{
    CatalogEntry row;
    row.display_name = std::move(name);
    row.key = row.display_name;
    // "Alpha Synth" gets the key "alpha-synth". The cast to unsigned char is needed because
    // tolower is undefined for other negative values.
    for (auto& c : row.key)
        c = c == ' ' ? '-' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (versions.empty()) versions.push_back(release(row.display_name, "1.0"));
    // Has to be copied before versions is moved from.
    row.offered = versions.front();
    row.versions = std::move(versions);
    row.offer = offer;
    // Reads the key and name set above. An Install row has no copy; Update gets 0.9, below the
    // default release 1.0.
    if (offer != OfferState::Install) row.main_copy = installed(row, offer == OfferState::Update ? "0.9" : "1.0");
    return row;
}

inline CatalogEntry manager_row(OfferState offer)
{
    CatalogEntry row = product("Halvex Manager", offer, { release("Halvex Manager", "1.1") });
    row.key = "halvex-manager";
    row.is_manager = true;
    // product() adds a copy for Update and UpToDate; the Manager's row carries none in any state.
    row.main_copy.reset();
    return row;
}

inline UiState list_state(std::vector<CatalogEntry> rows, bool tester = false)
{
    UiState state = ui_state_new(std::nullopt);
    state.signed_in = true;
    // Set even when there are no rows, so list_state({}) holds a manifest with zero releases.
    state.manifest = VerifiedManifest {};
    for (const auto& row : rows)
        state.manifest->releases.insert(state.manifest->releases.end(), row.versions.begin(), row.versions.end());
    state.manifest->tester = tester;
    state.rows = std::move(rows);
    return state;
}

inline std::vector<CatalogEntry> products(int n)
{
    static const char* names[] = { "Alpha Synth", "Brass Choir", "Copper Delay", "Dust Reverb", "Echo Garden",
        "Felt Piano", "Glass Organ", "Harbour Bass", "Iron Drums", "Jade Strings", "Kiln Saturator", "Lumen Chorus",
        "Moss Filter", "Night Tape", "Oak Compressor", "Pale Flute" };
    std::vector<CatalogEntry> rows;
    for (int i = 0; i < n; ++i) {
        std::string name = names[i % 16];
        // Keeps names and keys distinct past 16: index 16 is "Alpha Synth 2", index 32 "Alpha
        // Synth 3".
        if (i >= 16) name += " " + std::to_string(i / 16 + 1);
        rows.push_back(product(name, static_cast<OfferState>(i % 3)));
    }
    return rows;
}

inline const char* kind_text(OperationKind kind)
{
    // Indexed by the enum's value, so the order has to match OperationKind and a new kind needs an
    // entry.
    static const char* names[] = { "install", "update", "repair", "uninstall" };
    return names[static_cast<int>(kind)];
}

// "RequestOperation alpha-synth install", "ShowVersions alpha-synth", ...
inline std::string action_text(const AppAction& action)
{
    if (auto* a = std::get_if<actions::RequestOperation>(&action))
        return "RequestOperation " + a->key + " " + kind_text(a->kind);
    if (auto* a = std::get_if<actions::RequestVersionOperation>(&action))
        return "RequestVersionOperation " + a->key + " " + a->version + (a->side_by_side ? " side " : " ")
            + kind_text(a->kind);
    if (auto* a = std::get_if<actions::ShowVersions>(&action)) return "ShowVersions " + a->key;
    if (auto* a = std::get_if<actions::FindExistingInstallation>(&action)) return "FindExistingInstallation " + a->key;
    // Other actions show only their index in the variant.
    return "action #" + std::to_string(action.index());
}

inline std::vector<std::string> action_texts(const std::vector<AppAction>& list)
{
    std::vector<std::string> out;
    for (const auto& a : list)
        out.push_back(action_text(a));
    return out;
}

}  // namespace halvex::test
