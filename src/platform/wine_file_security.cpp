#include "platform/wine_file_security.hpp"

#include <string_view>

namespace halvex::platform {
namespace {

constexpr std::string_view administrators = "S-1-5-32-544";
constexpr std::string_view local_system = "S-1-5-18";

bool trusted(std::string_view sid, const WineSecurityView& view)
{
    return sid == administrators || sid == local_system || sid == view.current_user;
}

}  // namespace

IoResult<void> judge_wine_made_security(
    const WineSecurityView& view, DataEntryRole role, const std::filesystem::path& path)
{
    const bool root = role == DataEntryRole::Root;
    // Wine names a Unix owner other than the current user Anonymous.
    if (!view.owner || view.current_user.empty() || !trusted(*view.owner, view))
        return std::unexpected(
            security_finding(root ? SecurityFinding::UnsafeRootOwner : SecurityFinding::UnsafeOwner, path));
    for (const auto& ace : view.aces) {
        // Wine writes a deny entry for the owner when the mode gives others
        // more than it; a deny only takes rights away.
        if (ace.type == access_denied_ace) continue;
        if (ace.type != access_allowed_ace) return std::unexpected(security_finding(SecurityFinding::UnsafeAce, path));
        if (trusted(ace.sid, view)) continue;
        // The root is made owner-only; below it, others may read what the
        // root already keeps them away from, but never write.
        if (root) return std::unexpected(security_finding(SecurityFinding::UnexpectedRootDacl, path));
        if (ace.mask & write_rights) return std::unexpected(security_finding(SecurityFinding::UntrustedGrant, path));
    }
    return {};
}

}  // namespace halvex::platform
