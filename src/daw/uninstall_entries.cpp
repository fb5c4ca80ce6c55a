/*
 * Reads installed programs from the registry's Uninstall keys into names with versions.
 * uninstall_entries opens the key under both roots and views, read_uninstall_entries walks the
 * subkeys of one, and read_registry_string fetches their values. The install location is kept as a
 * path for the folder walk and also serves as a name, since it often contains the host's. Keys and
 * values that cannot be read are passed over.
 */
#include "daw/uninstall_entries.hpp"

#include "base/utf.hpp"

#include <cstring>

namespace halvex {
namespace {

bool is_string_type(platform::RegistryValueType t)
{
    return t == platform::RegistryValueType::String || t == platform::RegistryValueType::ExpandString;
}

}  // namespace

std::optional<std::string> read_registry_string(platform::RegistryKey& key, const std::u16string& value_name)
{
    auto first = key.query_value(value_name, {});
    // An odd byte count cannot be whole UTF-16 units.
    if (!first.ok || !is_string_type(first.type) || first.size == 0 || first.size > 16384 || first.size % 2 != 0)
        return std::nullopt;
    std::vector<std::byte> buffer(first.size, std::byte { 0 });
    // The value may change between the two queries, so its type and size are checked again. If it
    // shrank, the rest of the buffer is still zero.
    auto second = key.query_value(value_name, buffer);
    if (!second.ok || !is_string_type(second.type) || second.size > first.size) return std::nullopt;
    std::u16string units(first.size / 2, u'\0');
    std::memcpy(units.data(), buffer.data(), first.size);
    // Cuts off the terminator, if one was stored, and any zero tail.
    if (auto nul = units.find(u'\0'); nul != std::u16string::npos) units.resize(nul);
    std::string text = utf16_to_utf8_lossy(units);
    return std::string(trim_white(text));
}

std::vector<UninstallEntry> read_uninstall_entries(platform::RegistryKey& key)
{
    std::vector<UninstallEntry> entries;
    for (std::uint32_t index = 0; index < max_subkeys; ++index) {
        std::u16string name;
        auto status = key.subkey_name(index, subkey_name_units, name);
        // The end of the list stops the loop, while another failure costs just that one subkey.
        if (status == platform::SubkeyStatus::NoMoreItems) break;
        if (status != platform::SubkeyStatus::Ok) continue;
        auto sub = key.open_subkey(name);
        if (!sub) continue;
        auto display_name = read_registry_string(*sub, u"DisplayName");
        // A subkey without a DisplayName is dropped entirely; one with an empty DisplayName can
        // still contribute its location.
        if (!display_name) continue;
        std::optional<HostVersion> hint;
        if (auto v = read_registry_string(*sub, u"DisplayVersion")) hint = version_from_text(*v);
        UninstallEntry entry;
        // DisplayVersion takes precedence, and the text's own number is used when it gives none:
        // "REAPER (x64)" with "7.12" yields 7.12.
        if (!display_name->empty())
            entry.installs.push_back({ *display_name, hint ? hint : version_from_text(*display_name) });
        if (auto location = read_registry_string(*sub, u"InstallLocation"); location && !location->empty()) {
            entry.installs.push_back({ *location, hint ? hint : version_from_text(*location) });
            entry.install_location = *location;
        }
        entries.push_back(std::move(entry));
    }
    return entries;
}

std::vector<UninstallEntry> uninstall_entries()
{
    using platform::RegistryRoot, platform::RegistryView;
    std::vector<UninstallEntry> all;
    // A program visible in both views may be listed twice; hosts_from_installs still reports its
    // host once.
    for (auto root : { RegistryRoot::LocalMachine, RegistryRoot::CurrentUser })
        for (auto view : { RegistryView::Default, RegistryView::Bits32 }) {
            auto key
                = platform::open_registry_key(root, view, u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall");
            if (!key) continue;
            auto entries = read_uninstall_entries(*key);
            all.insert(all.end(), std::make_move_iterator(entries.begin()), std::make_move_iterator(entries.end()));
        }
    return all;
}

}  // namespace halvex
