/*
 * Turns desktop entries and application bundles into candidate names with versions for the folder
 * walk. Files are read whole up to a cap, then searched with the text rules of the parser. A
 * desktop entry whose names carry no version falls back to the folder of its program through
 * match_host_name, while the candidates of a bundle share the version from its property list.
 * Unreadable or oversized files yield fewer candidates or none, not an error.
 */
#include "daw/metadata.hpp"

#include "base/utf.hpp"
#include "daw/detection.hpp"
#include "platform/fs.hpp"
#include "platform/path_text.hpp"

namespace halvex {

std::optional<std::string> read_file_capped(const std::filesystem::path& path, std::size_t cap)
{
    auto meta = platform::link_metadata(path);
    // Checked before opening, so links, folders and special files are refused without being read.
    if (!meta || meta->is_link || meta->type != platform::FileType::File) return std::nullopt;
    auto file = platform::File::open(path, platform::File::Mode::Read);
    if (!file) return std::nullopt;
    std::string bytes;
    std::vector<std::byte> buffer(64 * 1024);
    while (bytes.size() <= cap) {
        // Asking for up to one byte beyond the cap tells a full file from an oversized one: with a
        // cap of 100, a 100-byte file ends on a read of 0, while a longer one reaches 101 and
        // leaves the loop. `want` is at least 1 here, so a read of 0 does mean the end.
        std::size_t want = std::min(buffer.size(), cap + 1 - bytes.size());
        auto got = file->read(std::span(buffer.data(), want));
        if (!got) return std::nullopt;
        if (*got == 0) return bytes;
        bytes.append(reinterpret_cast<const char*>(buffer.data()), *got);
    }
    return std::nullopt;  // more than the cap
}

std::optional<std::string> read_text_capped(const std::filesystem::path& path, std::size_t cap)
{
    auto bytes = read_file_capped(path, cap);
    if (!bytes) return std::nullopt;
    return utf8_lossy(*bytes);
}

namespace {

void add_candidate(std::vector<HostInstall>& out, std::string name, std::optional<HostVersion> version)
{
    if (!name.empty()) out.push_back({ std::move(name), version });
}

}  // namespace

std::vector<HostInstall> desktop_entry_candidates(const std::filesystem::path& path)
{
    auto text = read_text_capped(path, desktop_file_cap);
    if (!text) return {};
    std::optional<std::string> name;
    std::filesystem::path first_program, last_program;
    bool seen_exec = false, in_section = false;
    std::string_view rest = *text;
    // Lines beyond the line cap are ignored, and whatever was found up to there is used.
    for (std::size_t lines = 0; lines < desktop_line_cap && !rest.empty(); ++lines) {
        std::size_t end = rest.find('\n');
        std::string_view line = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        if (line.ends_with('\r')) line.remove_suffix(1);
        line = trim_white(line);
        if (line == "[Desktop Entry]") {
            in_section = true;
            continue;
        }
        if (line.starts_with("[")) {
            in_section = false;
            continue;
        }
        if (!in_section || line.starts_with("#")) continue;
        // The last Name wins. Translated keys such as "Name[de]=" do not match.
        if (line.starts_with("Name=")) name = std::string(trim_white(line.substr(5)));
        if (line.starts_with("Exec=")) {
            // With several Exec lines, the last supplies the candidate name and the first supplies
            // the folder for the version.
            last_program = desktop_exec_program(line.substr(5));
            if (!seen_exec) first_program = last_program;
            seen_exec = true;
        }
    }
    std::vector<HostInstall> out;
    // A version in the name itself comes first. Otherwise "Bitwig Studio" started from
    // "/opt/bitwig-studio-5.2/bitwig-studio" gets 5.2 from the folder.
    auto version_of = [&](const std::string& candidate) -> std::optional<HostVersion> {
        if (auto v = version_from_text(candidate)) return v;
        if (!first_program.empty()) return match_host_name(first_program, candidate);
        return std::nullopt;
    };
    if (name) add_candidate(out, *name, version_of(*name));
    // Without a program the file name is empty, and add_candidate drops it.
    std::string program_name = platform::path_display(last_program.filename());
    add_candidate(out, program_name, version_of(program_name));
    return out;
}

// `name` must end in ".app", as the caller has checked, since four characters are cut off below.
std::vector<HostInstall> app_bundle_candidates(const std::filesystem::path& path, std::string_view name)
{
    auto meta = platform::link_metadata(path);
    bool is_folder = meta && !meta->is_link && meta->type == platform::FileType::Directory;
    std::filesystem::path plist = path / "Contents" / "Info.plist";
    std::optional<HostVersion> version;
    // An entry that is not a folder is itself read as the property list; a link is refused by the
    // reader and leaves the version unset.
    if (auto bytes = read_file_capped(is_folder ? plist : path, plist_cap)) {
        std::string text = utf8_lossy(*bytes);
        auto value = plist_string_value(text, "CFBundleShortVersionString");
        // The fallback applies when the short version key is absent, not when its value holds no
        // number.
        if (!value) value = plist_string_value(text, "CFBundleVersion");
        if (value) version = version_from_text(*value);
    }
    std::optional<std::string> bundle_name;
    if (auto text = read_text_capped(plist, plist_cap)) bundle_name = plist_string_value(*text, "CFBundleName");
    std::string stem(name);
    while (stem.ends_with(".app"))
        stem.resize(stem.size() - 4);
    // An empty bundle name adds nothing, while a missing one is replaced by the entry name less
    // one ".app".
    std::vector<HostInstall> out;
    if (bundle_name && !bundle_name->empty())
        add_candidate(out, *bundle_name, version);
    else if (!bundle_name)
        add_candidate(out, std::string(name.substr(0, name.size() - 4)), version);
    // This may repeat the name just added, which does no harm because both carry the same version.
    add_candidate(out, stem, version);
    return out;
}

}  // namespace halvex
