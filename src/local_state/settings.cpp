/*
 * Reads and writes settings.json and works out the folders that apply when none is chosen. Reading
 * is lenient: load_settings rules out a missing file, a folder or a link, then parse_settings
 * gives each unusable value its default and leaves the others standing. Saving is strict and
 * writes only once both formats have been converted. Nothing is cached, so file and environment
 * are read anew on each call.
 */
#include "local_state/settings.hpp"

#include "base/try.hpp"
#include "base/utf.hpp"
#include "files/atomic_write.hpp"
#include "files/dirs.hpp"
#include "files/read_file.hpp"
#include "platform/fs.hpp"
#include "platform/path_text.hpp"
#include "platform/system.hpp"
#include "text/json.hpp"
#include "text/lower_case.hpp"

#include <nlohmann/json.hpp>

namespace halvex {

using nlohmann::json;

namespace {

// Gives a null value that lives for the whole run when the object or the key is missing, so
// lookups can be chained without checks. Otherwise the reference points into the object and must
// not outlive it.
const json& member(const json& object, const char* key)
{
    static const json null_value;
    if (!object.is_object()) return null_value;
    auto it = object.find(key);
    return it == object.end() ? null_value : *it;
}

std::optional<std::filesystem::path> non_empty_path(const json& value)
{
    if (value.is_string() && !value.get_ref<const std::string&>().empty())
        return platform::path_from_utf8(value.get_ref<const std::string&>());
    return std::nullopt;
}

std::filesystem::path common_files_folder()
{
    // Asked first because in a 32-bit process on 64-bit Windows CommonProgramFiles names the x86
    // folder.
    if (auto v = platform::get_env("CommonProgramW6432")) return platform::path_from_utf8(*v);
    if (auto v = platform::get_env("CommonProgramFiles")) return platform::path_from_utf8(*v);
    return platform::default_common_files_folder();
}

}  // namespace

std::optional<Settings> load_settings(const std::filesystem::path& data_folder)
{
    auto meta = platform::link_metadata(data_folder / "settings.json");
    if (!meta) return std::nullopt;
    if (meta->is_link || meta->type == platform::FileType::Directory) return std::nullopt;
    return parse_settings(data_folder);
}

Settings parse_settings(const std::filesystem::path& data_folder)
{
    json document;  // null: every value takes its default
    // An unreadable file, bad UTF-8 and bad JSON all leave the document null, and member then
    // yields null for every key.
    if (auto bytes = read_whole_file(data_folder / "settings.json"); bytes && is_valid_utf8(*bytes))
        document = parse_json(*bytes).value_or(nullptr);

    // One folder for both formats, used where a format names none: installDir "D:/P" with clap.dir
    // "E:/C" gives clap "E:/C" and vst3 "D:/P".
    auto legacy = non_empty_path(member(document, "installDir"));
    Settings s;
    s.clap = parse_format_settings(member(document, "clap"), legacy, true);
    s.vst3 = parse_format_settings(member(document, "vst3"), legacy, false);
    const json& automatic = member(document, "vst3Auto");
    s.vst3_auto = automatic.is_boolean() ? automatic.get<bool>() : true;
    return s;
}

FormatSettings parse_format_settings(
    const json& value, const std::optional<std::filesystem::path>& fallback, bool default_enabled)
{
    FormatSettings f;
    const json& enabled = member(value, "enabled");
    // The type is tested first because get<bool> throws on anything but a boolean; "enabled": 1
    // therefore gives the default.
    f.enabled = enabled.is_boolean() ? enabled.get<bool>() : default_enabled;
    auto dir = non_empty_path(member(value, "dir"));
    f.dir = dir ? dir : fallback;
    return f;
}

IoResult<json> format_settings_to_json(const FormatSettings& format)
{
    // Null stands for no chosen folder and reads back as such through non_empty_path.
    json dir = nullptr;
    if (format.dir) {
        auto text = platform::path_to_utf8(*format.dir);
        if (!text)
            return std::unexpected(io_error(
                IoErrorKind::InvalidInput, "Folder path is not valid Unicode: " + platform::path_display(*format.dir)));
        dir = *text;
    }
    return json { { "dir", std::move(dir) }, { "enabled", format.enabled } };
}

IoResult<void> save_settings(const std::filesystem::path& data_folder, const Settings& settings)
{
    TRY(create_dir_with_existing_ancestor(data_folder));
    // Both conversions come before the write, so a path without a UTF-8 form leaves the old file
    // untouched.
    json clap = TRY(format_settings_to_json(settings.clap));
    json vst3 = TRY(format_settings_to_json(settings.vst3));
    json document { { "clap", std::move(clap) }, { "vst3", std::move(vst3) }, { "vst3Auto", settings.vst3_auto } };
    // Atomic, so that an interrupted save cannot leave a truncated file.
    return write_file_atomic(data_folder / "settings.json", document.dump());
}

std::filesystem::path default_install_folder(std::string_view bundle_name)
{
    auto names = platform::plugin_folder_names();
    std::string lower = unicode_lower(bundle_name);
    // Compared in lower case, so that "Synth.VST3" finds the VST3 folder too.
    if (lower.ends_with(".clap")) return common_files_folder() / names.clap;
    if (lower.ends_with(".vst3")) return common_files_folder() / names.vst3;
    return manager_home_folder() / "Halvex Manager";
}

std::filesystem::path manager_home_folder()
{
    if (auto home = platform::get_env("HALVEX_MANAGER_HOME")) return platform::path_from_utf8(*home);
    if (auto profile = platform::user_profile_folder()) return *profile;
    return ".";
}

DefaultFolders default_folders()
{
    return { default_install_folder("x.clap"), default_install_folder("x.vst3"), manager_home_folder() };
}

}  // namespace halvex
