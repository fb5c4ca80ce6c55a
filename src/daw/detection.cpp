/*
 * Gathers name and version pairs of installed programs and reduces them to the hosts of the table,
 * with a CLAP flag for each. detect_hosts hands the registry entries and the program folders named
 * by the environment to scan_host_folders, which appends what it finds on disk to what the
 * registry listed. hosts_from_installs then looks for the table's match keys in the folded names.
 * The walk drops names that a registry entry already accounts for, because a second copy without a
 * version would count against CLAP.
 */
#include "daw/detection.hpp"

#include "platform/fs.hpp"
#include "platform/path_text.hpp"
#include "platform/system.hpp"

#include <deque>

namespace halvex {

// Row order decides the order of the detected hosts. A match key has to be written the way
// host_match_key leaves text, or it is never found: "Studio One" needs "studioone".
const std::array<HostDefinition, 29>& host_table()
{
    using V = std::pair<std::uint32_t, std::uint32_t>;
    constexpr std::optional<V> any = V { 0, 0 }, no = std::nullopt;
    static const std::array<HostDefinition, 29> table = { {
        { "Halvexudio", "halvexudio", any },
        { "Bitwig Studio", "bitwig", V { 4, 3 } },
        { "REAPER", "reaper", V { 6, 71 } },
        { "FL Studio", "flstudio", V { 24, 1 } },
        { "Studio One", "studioone", no },
        { "Carla", "carla", any },
        { "Qtractor", "qtractor", any },
        { "Zrythm", "zrythm", any },
        { "n-Track Studio", "ntrack", any },
        { "MuLab", "mulab", any },
        { "MultitrackStudio", "multitrackstudio", any },
        { "Bass Studio", "bassstudio", any },
        { "Anklang", "anklang", any },
        { "UltraDAW", "ultradaw", any },
        { "Blockhead", "blockhead", any },
        { "Ardour", "ardour", no },
        { "Ableton Live", "ableton", no },
        { "Logic Pro", "logicpro", no },
        { "Cubase", "cubase", no },
        { "Nuendo", "nuendo", no },
        { "Pro Tools", "protools", no },
        { "Cakewalk", "cakewalk", no },
        { "Reason", "reason", no },
        { "GarageBand", "garageband", no },
        { "Waveform", "waveform", no },
        { "Mixcraft", "mixcraft", no },
        { "Digital Performer", "digitalperformer", no },
        { "LMMS", "lmms", no },
        { "Samplitude", "samplitude", no },
    } };
    return table;
}

namespace {

bool contains(std::string_view text, std::string_view key)
{
    return text.find(key) != std::string_view::npos;
}

// Two names agree when one row's key occurs in both, so "REAPER (x64)" and "C:\Program
// Files\REAPER" do. Names that no row knows never agree, even when equal.
bool same_host(std::string_view a, std::string_view b)
{
    std::string ka = host_match_key(a), kb = host_match_key(b);
    for (const auto& row : host_table())
        if (contains(ka, row.match_key) && contains(kb, row.match_key)) return true;
    return false;
}

std::string ascii_lower(std::string text)
{
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c += 32;
    return text;
}

// Roots and the empty part after a trailing separator are dropped and ASCII case is folded, so
// "C:\Apps\REAPER\" and "c:\apps\reaper" both give "c:", "apps", "reaper".
std::vector<std::string> path_parts(const std::filesystem::path& p)
{
    std::vector<std::string> parts;
    for (const auto& part : p) {
        std::string text = platform::path_display(part);
        if (text.empty() || text == "/" || text == "\\") continue;
        parts.push_back(ascii_lower(std::move(text)));
    }
    return parts;
}

// True when the registry entry already stands for this candidate: the path is the install location
// itself or a non-folder directly in it, and the names share a host. An entry without a location
// covers nothing.
bool covers(const UninstallEntry& entry, const std::filesystem::path& entry_path, const HostInstall& candidate)
{
    if (!entry.install_location) return false;
    auto location = path_parts(platform::path_from_utf8(*entry.install_location));
    auto here = path_parts(entry_path);
    bool at_location = here == location;
    bool inside = false;
    // The size test comes first, which also keeps std::equal within the bounds of `here`.
    if (!at_location && here.size() == location.size() + 1
        && std::equal(location.begin(), location.end(), here.begin())) {
        // A folder inside the location is not covered; an entry whose metadata cannot be read is
        // treated as a file.
        auto meta = platform::metadata(entry_path);
        inside = !(meta && meta->type == platform::FileType::Directory);
    }
    if (!at_location && !inside) return false;
    for (const auto& install : entry.installs)
        if (same_host(candidate.name, install.name)) return true;
    return false;
}

// A name that is just ".exe" passes too, so the caller has to check for an empty stem.
bool ends_with_exe(std::string_view name)
{
    if (name.size() < 4) return false;
    return ascii_lower(std::string(name.substr(name.size() - 4))) == ".exe";
}

// The candidate names of one listed entry.
std::vector<HostInstall> entry_candidates(
    const std::filesystem::path& entry, const std::string& name, const platform::FileMeta& meta)
{
    // These two suffixes are matched case-sensitively and before the file type is looked at; the
    // called functions check the type themselves.
    if (name.ends_with(".desktop")) return desktop_entry_candidates(entry);
    if (name.ends_with(".app")) return app_bundle_candidates(entry, name);
    std::vector<HostInstall> out;
    if (!name.empty()) out.push_back({ name, version_from_text(name) });
    if (!meta.is_link && meta.type == platform::FileType::File && ends_with_exe(name)) {
        std::string stem = name.substr(0, name.size() - 4);
        if (!stem.empty()) out.push_back({ stem, version_from_text(stem) });
    }
    return out;
}

}  // namespace

std::optional<HostVersion> match_host_name(const std::filesystem::path& program, std::string_view name)
{
    std::filesystem::path parent = program.parent_path();
    // A bare command such as "reaper" has no parent, and a program directly under the root has a
    // parent without a name; neither offers a folder to read a version from.
    if (parent.empty() || !parent.has_filename()) return std::nullopt;
    std::string folder = platform::path_display(parent.filename());
    std::string kf = host_match_key(folder), kn = host_match_key(name);
    for (const auto& row : host_table())
        if (contains(kf, row.match_key) && contains(kn, row.match_key)) return version_from_text(folder);
    return std::nullopt;
}

std::vector<HostInstall> scan_host_folders(
    const std::vector<std::filesystem::path>& candidate_folders, const std::vector<UninstallEntry>& entries)
{
    std::vector<HostInstall> result;
    // Registry installs go in unfiltered; the covering test below applies to names found on disk.
    for (const auto& entry : entries)
        result.insert(result.end(), entry.installs.begin(), entry.installs.end());

    for (const auto& candidate_folder : candidate_folders) {
        // Breadth first, so that when the entry limit is reached the shallow levels have been seen
        // before the deep ones. The limit counts anew for each candidate folder.
        std::deque<std::pair<std::filesystem::path, int>> queue { { candidate_folder, 0 } };
        std::size_t examined = 0;
        bool full = false;
        while (!queue.empty() && !full) {
            auto [folder, depth] = queue.front();
            queue.pop_front();
            if (depth > max_walk_depth) break;
            auto listing = platform::list_directory(folder);
            // A folder that cannot be listed is skipped and the walk goes on with the rest of the
            // queue.
            if (!listing) continue;
            for (const auto& leaf : *listing) {
                std::filesystem::path entry = folder / leaf;
                auto meta = platform::link_metadata(entry);
                if (!meta) continue;
                if (examined == max_walk_entries) {
                    full = true;
                    break;
                }
                ++examined;
                std::string name = platform::path_display(leaf);
                auto candidates = entry_candidates(entry, name, *meta);
                bool file_or_link = meta->is_link || meta->type == platform::FileType::File;
                for (auto& c : candidates) {
                    if (c.name.empty()) continue;
                    // At depth 0 the parent is the candidate folder itself, which belongs to no
                    // single program. Deeper, "REAPER 7.12\reaper.exe" has no version of its own
                    // and takes 7.12 from its folder.
                    if (depth >= 1 && file_or_link && !c.version) c.version = match_host_name(entry, c.name);
                    // Without this test, a registered REAPER 7.12 whose folder is plainly named
                    // "REAPER" would add an install of unknown version, and hosts_from_installs
                    // would then report no CLAP.
                    bool covered = false;
                    for (const auto& u : entries)
                        if (covers(u, entry, c)) {
                            covered = true;
                            break;
                        }
                    if (!covered) result.push_back(std::move(c));
                }
                bool is_folder = !meta->is_link && meta->type == platform::FileType::Directory;
                // Links are not followed, which keeps the walk from going round in circles, and
                // bundles are not entered because app_bundle_candidates has read them. Folders at
                // depths 0 to 3 are listed.
                if (depth < max_walk_depth && is_folder && leaf.extension() != ".app")
                    queue.emplace_back(entry, depth + 1);
            }
        }
    }
    return result;
}

std::vector<DetectedHost> hosts_from_installs(const std::vector<HostInstall>& installs)
{
    std::vector<std::string> keys;
    for (const auto& install : installs)
        keys.push_back(host_match_key(install.name));
    std::vector<DetectedHost> hosts;
    for (const auto& row : host_table()) {
        // One unsuitable install is enough to clear the flag: REAPER 7.1 beside REAPER 6.50 counts
        // as without CLAP.
        bool found = false, every_qualifies = true;
        for (std::size_t i = 0; i < installs.size(); ++i) {
            if (!contains(keys[i], row.match_key)) continue;
            found = true;
            const auto& v = installs[i].version;
            // Pairs compare major first, then minor as a number: against 6.71, version 6.9 is too
            // old and 7.0 is new enough. The patch number plays no part.
            if (!row.clap_since || !v || std::pair(v->major, v->minor) < *row.clap_since) every_qualifies = false;
        }
        if (!found) continue;
        // A row with (0, 0) bypasses every_qualifies, so its hosts support CLAP even when no
        // version could be read.
        bool clap = row.clap_since
            && (*row.clap_since == std::pair<std::uint32_t, std::uint32_t> { 0, 0 } || every_qualifies);
        hosts.push_back({ std::string(row.display_name), clap });
    }
    return hosts;
}

std::vector<DetectedHost> detect_hosts()
{
    std::vector<std::filesystem::path> folders;
    // Unset variables are skipped; with none set, the registry entries alone decide.
    for (const char* variable : { "ProgramFiles", "ProgramFiles(x86)", "LOCALAPPDATA" })
        if (auto value = platform::get_env(variable)) folders.push_back(platform::path_from_utf8(*value));
    return hosts_from_installs(scan_host_folders(folders, uninstall_entries()));
}

std::vector<DetectedHost> detected_hosts(const Services&)
{
    return detect_hosts();
}

}  // namespace halvex
