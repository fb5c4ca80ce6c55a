/*
 * Works out which bundles of a stage an install places and where, then tests those places against
 * what is already installed. Settings and detected hosts give the wanted formats, the stage's
 * names are filtered by them, and each remaining name is joined to its format folder, with a side
 * folder between them for a side-by-side copy. Paths are compared as lower-case keys split into
 * components. The final check also changes the disk: it creates missing parent folders as it goes.
 */
#include "install/targets.hpp"

#include "base/utf.hpp"
#include "daw/detection.hpp"
#include "files/dirs.hpp"
#include "local_state/registry.hpp"
#include "platform/fs.hpp"
#include "platform/path_text.hpp"
#include "platform/text.hpp"
#include "services/services.hpp"
#include "text/lower_case.hpp"

#include <algorithm>

namespace halvex {

// CLAP follows its own switch whatever the hosts support. With vst3_auto on, the VST3 switch is
// ignored and VST3 is wanted only when a detected host lacks CLAP: host A with CLAP and host B
// without give vst3 true and the list {B}, while no detected host at all gives false.
FormatTargets format_targets(const Settings& settings, const std::vector<DetectedHost>& hosts)
{
    FormatTargets targets;
    for (const auto& host : hosts)
        if (!host.supports_clap) targets.hosts_without_clap.push_back(host.name);
    targets.clap = settings.clap.enabled;
    if (settings.vst3_auto) {
        targets.vst3 = !targets.hosts_without_clap.empty();
    } else {
        targets.vst3 = settings.vst3.enabled;
        // The switch alone decides here, so the host names gathered above are dropped; left in,
        // they would make two equal choices of formats compare unequal.
        targets.hosts_without_clap.clear();
    }
    return targets;
}

FormatTargets install_targets(const Settings& settings, const Services& services)
{
    return format_targets(settings, detected_hosts(services));
}

bool is_clap_bundle(std::string_view name)
{
    return unicode_lower(name).ends_with(".clap");
}
bool is_vst3_bundle(std::string_view name)
{
    return unicode_lower(name).ends_with(".vst3");
}

// Moves the index past a name before testing it, so repeated calls with the same index resume
// after the last bundle returned. Nullopt comes only once the names are used up.
std::optional<std::string> next_bundle_name(const std::vector<std::string>& names, std::size_t& index)
{
    while (index < names.size()) {
        const std::string& name = names[index++];
        if (is_clap_bundle(name) || is_vst3_bundle(name)) return name;
    }
    return std::nullopt;
}

std::vector<std::string> bundle_names(const StagedRelease& stage)
{
    std::vector<std::string> out;
    std::size_t index = 0;
    while (auto name = next_bundle_name(stage.names(), index))
        out.push_back(std::move(*name));
    // Only a copied download falls back to its own name; an extracted archive without bundles
    // gives an empty list.
    if (out.empty() && stage.kind() == StageKind::SingleFile) return stage.names();
    return out;
}

// A name of neither format passes whatever the targets say, which keeps the single file that
// bundle_names lets through. With clap on and vst3 off, {a.clap, a.vst3, a.bin} becomes {a.clap,
// a.bin}.
std::vector<std::string> filter_enabled_formats(const std::vector<std::string>& names, const FormatTargets& targets)
{
    std::vector<std::string> out;
    for (const auto& name : names) {
        if (is_clap_bundle(name) && !targets.clap) continue;
        if (is_vst3_bundle(name) && !targets.vst3) continue;
        out.push_back(name);
    }
    return out;
}

AppError no_matching_formats_error()
{
    return AppError::local("Nothing in this download matches the formats you turned on in Settings.");
}

// A name of neither format, or a format without a chosen folder, falls through to the default
// folder. Whether the format is enabled is not asked here.
std::filesystem::path format_folder_for_bundle(const Settings& settings, std::string_view bundle_name)
{
    if (is_clap_bundle(bundle_name) && settings.clap.dir) return *settings.clap.dir;
    if (is_vst3_bundle(bundle_name) && settings.vst3.dir) return *settings.vst3.dir;
    return default_install_folder(bundle_name);
}

// Works on whole characters and puts one underscore for each that is not kept, so path separators
// and colons do not survive: "A/B: C" becomes "A_B_ C". Dots stay, which is why the joined name
// still needs check_side_folder_name.
std::string sanitize_name_part(std::string_view text)
{
    std::u16string wide = *utf8_to_utf16(utf8_lossy(text));  // lossy input always converts
    std::u16string out;
    for (std::size_t i = 0; i < wide.size(); ++i) {
        char32_t c = wide[i];
        std::size_t units = 1;
        // A character above U+FFFF takes two UTF-16 units and must be judged as one: D83D DE00
        // gives 0x10000 + 0xF400 + 0x200 = 0x1F600. Such a pair is kept or replaced whole, so the
        // output stays valid UTF-16 for the conversion at the end.
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < wide.size()) {
            c = 0x10000 + ((c - 0xD800) << 10) + (wide[i + 1] - 0xDC00);
            units = 2;
        }
        bool keep = c == ' ' || c == '.' || c == '-' || c == '_' || platform::is_unicode_letter_or_digit(c);
        if (keep)
            out.append(wide, i, units);
        else
            out += u'_';
        i += units - 1;
    }
    return *utf16_to_utf8(out);
}

namespace {

bool is_white(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

}  // namespace

// "Foo" and "1.2" give "Foo 1.2"; an empty version gives "Foo", since the joining space is trimmed
// away.
std::string side_folder_name(std::string_view display_name, std::string_view version)
{
    std::string name = sanitize_name_part(display_name) + " " + sanitize_name_part(version);
    auto first = std::find_if_not(name.begin(), name.end(), is_white);
    auto last = std::find_if_not(name.rbegin(), name.rend(), is_white).base();
    // With nothing but white space, first is the end and last the beginning, which is no valid
    // range to copy. The empty result is then refused by check_side_folder_name.
    return first < last ? std::string(first, last) : std::string();
}

Result<void> check_side_folder_name(std::string_view name)
{
    // Windows drops a trailing dot or space, so such a name would land in
    // another folder; "." and ".." would leave the format folder.
    if (name.empty() || name == "." || name == ".." || name.back() == '.' || name.back() == ' ')
        return std::unexpected(AppError::local(
            "The name and version of this product do not make a usable folder name (\"" + std::string(name) + "\")."));
    return {};
}

// Gives the folder that will hold the bundle, without the bundle's own name; bundle_destinations
// appends that.
std::filesystem::path bundle_destination(
    const std::optional<std::string>& side_folder, const Settings& settings, std::string_view bundle_name)
{
    std::filesystem::path folder = format_folder_for_bundle(settings, bundle_name);
    if (side_folder) folder /= platform::path_from_utf8(*side_folder);
    return folder;
}

std::vector<std::filesystem::path> bundle_destinations(
    const std::vector<std::string>& names, const std::optional<std::string>& side_folder, const Settings& settings)
{
    std::vector<std::filesystem::path> out;
    for (const auto& name : names)
        out.push_back(bundle_destination(side_folder, settings, name) / platform::path_from_utf8(name));
    return out;
}

AppError not_absolute_error()
{
    return AppError::local("Choose an absolute installation folder in Settings.");
}

bool is_absolute_install_path(const std::filesystem::path& path)
{
    return platform::is_absolute_path(platform::path_display(path));
}

// A bundle not yet placed has no canonical form, so its parent is resolved and the name put back:
// with /plug linking to /data/plug, a new /plug/New.clap gives /data/plug/new.clap. If the parent
// cannot be resolved either, the path is used as given.
std::string canonicalize_or_parent(const std::filesystem::path& path)
{
    std::filesystem::path key = path;
    if (auto canonical = platform::canonical_path(path)) {
        key = *canonical;
    } else if (path.has_parent_path() && path.has_filename()) {
        if (auto parent = platform::canonical_path(path.parent_path())) key = *parent / path.filename();
    }
    return unicode_lower(platform::path_display(key));
}

namespace {

// Empty components are dropped, so doubled or trailing separators make no difference: with "/" as
// separator, "/a//b/" gives {a, b}. The parts are views into the key, which must outlive them.
std::vector<std::string_view> key_components(std::string_view key)
{
    const std::string_view separators = platform::path_separators();
    std::vector<std::string_view> parts;
    std::size_t at = 0;
    while (at <= key.size()) {
        std::size_t end = key.find_first_of(separators, at);
        if (end == std::string_view::npos) end = key.size();
        if (end > at) parts.push_back(key.substr(at, end - at));
        at = end + 1;
    }
    return parts;
}

}  // namespace

// "/plug/foo" overlaps "/plug/foo/x" but not "/plug/foobar", which a plain text prefix test would
// also match. An empty key has no parts and so overlaps every key.
bool keys_overlap(std::string_view a, std::string_view b)
{
    auto pa = key_components(a), pb = key_components(b);
    std::size_t n = std::min(pa.size(), pb.size());
    return std::equal(pa.begin(), pa.begin() + static_cast<std::ptrdiff_t>(n), pb.begin());
}

Result<void> validate_install_folders(const std::vector<std::filesystem::path>& destinations,
    const std::vector<InstalledRecord>& records, const std::optional<InstalledRecord>& excluded)
{
    for (const auto& destination : destinations) {
        if (!is_absolute_install_path(destination)) return std::unexpected(not_absolute_error());
        if (destination.has_parent_path()) {
            // The parent must exist before the key is taken, or links in it would stay unresolved.
            // Folders created here remain even when a later check refuses the install.
            TRY(app_result(create_dir_naming_failure(destination.parent_path())));
        }
        std::string key = canonicalize_or_parent(destination);
        for (const auto& record : records) {
            // The copy being replaced or removed naturally occupies its own paths; without this
            // skip it would be refused because of itself.
            if (excluded && same_installed_copy(record, *excluded)) continue;
            for (const auto& placed : record.placed) {
                bool hit = keys_overlap(key, canonicalize_or_parent(placed.installed))
                    || (placed.backup && keys_overlap(key, canonicalize_or_parent(*placed.backup)));
                if (hit)
                    return std::unexpected(AppError::local("The chosen location overlaps " + record.name + " "
                        + record.version + ". Choose a separate installation folder."));
            }
        }
    }
    return {};
}

}  // namespace halvex
