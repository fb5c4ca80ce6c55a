#include "platform/wine_file_security.hpp"

#include "platform/path_text.hpp"

#include <string_view>

namespace halvex::platform {
namespace {

constexpr std::string_view administrators = "S-1-5-32-544";
constexpr std::string_view local_system = "S-1-5-18";

bool trusted(std::string_view sid, const WineSecurityView& view)
{
    return sid == administrators || sid == local_system || sid == view.current_user;
}

AppError with_path(const char* what, const std::filesystem::path& path)
{
    return AppError::local(std::string(what) + ": " + path_display(path));
}

}  // namespace

Result<void> judge_wine_made_security(
    const WineSecurityView& view, DataEntryRole role, const std::filesystem::path& path)
{
    const bool root = role == DataEntryRole::Root;
    // Wine names a Unix owner other than the current user Anonymous.
    if (!view.owner || view.current_user.empty() || !trusted(*view.owner, view))
        return std::unexpected(
            with_path(root ? "Protected data root has unsafe owner" : "Protected data object has unsafe owner", path));
    for (const auto& ace : view.aces) {
        // Wine writes a deny entry for the owner when the mode gives others
        // more than it; a deny only takes rights away.
        if (ace.type == access_denied_ace) continue;
        if (ace.type != access_allowed_ace)
            return std::unexpected(with_path("Protected data object has unsafe ACE", path));
        if (trusted(ace.sid, view)) continue;
        // The root is made owner-only; below it, others may read what the
        // root already keeps them away from, but never write.
        if (root) return std::unexpected(with_path("Protected data root has unexpected DACL", path));
        if (ace.mask & write_rights)
            return std::unexpected(with_path("Protected data object grants access to an untrusted principal", path));
    }
    return {};
}

}  // namespace halvex::platform
