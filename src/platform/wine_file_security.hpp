#pragma once
// Wine does not keep Windows file security: it answers every security read
// with an owner and a DACL made up from the Unix owner and mode bits (the
// protected flag and the Administrators entry are lost), so the data folder
// created with its protected descriptor is refused at every start and the
// program cannot be run or tested end to end under Wine. Test and demo
// builds may set HALVEX_WINE_FILE_SECURITY_STANDIN; with it, and only while
// the process really runs under Wine, the data folder's security is judged by
// what Wine can show: the entry belongs to the current user and nobody else
// may write to it (for the root: nobody else has any grant). Production
// builds never set it, and real Windows always gets the full judgement.
//
// Written over plain values so that it is tested on every target.

#include "base/io_error.hpp"
#include "base/try.hpp"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace halvex::platform {

// One entry of a DACL: its type byte, access mask and SID in string form
// ("S-1-5-18").
struct AceView {
    std::uint8_t type = 0;
    std::uint32_t mask = 0;
    std::string sid;
};

// Owner and DACL of a data folder entry as Wine reports them, and the user
// the process runs as.
struct WineSecurityView {
    std::optional<std::string> owner;
    std::string current_user;
    std::vector<AceView> aces;
};

enum class DataEntryRole { Root, Below };

inline constexpr std::uint8_t access_allowed_ace = 0;
inline constexpr std::uint8_t access_denied_ace = 1;

// Every right that changes an entry, its contents, attributes or security.
inline constexpr std::uint32_t write_rights = 0x0002 | 0x0004 | 0x0010 | 0x0040 | 0x0100 | 0x00010000 | 0x00040000
    | 0x00080000 | 0x02000000 | 0x10000000 | 0x40000000;

// The stand-in judgement, with the findings of the full one.
IoResult<void> judge_wine_made_security(
    const WineSecurityView& view, DataEntryRole role, const std::filesystem::path& path);

// Whether the stand-in replaces the full judgement.
constexpr bool wine_standin_applies(bool built_with_standin, bool under_wine)
{
    return built_with_standin && under_wine;
}

// The verdict on one entry: `full()` unless the stand-in applies, else the
// stand-in's on `view()`. Only the judgement that applies is computed, so
// real Windows never reads the view.
template <class Full, class View>
IoResult<void> file_security_verdict(bool built_with_standin, bool under_wine, Full&& full, View&& view,
    DataEntryRole role, const std::filesystem::path& path)
{
    if (!wine_standin_applies(built_with_standin, under_wine)) return full();
    auto seen = TRY(view());
    return judge_wine_made_security(seen, role, path);
}

}  // namespace halvex::platform
