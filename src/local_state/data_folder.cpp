/*
 * Creates and opens the program's data folder, then judges the folder and everything below it
 * before handing it out. The root is opened first and its handle stays open while the tree is
 * walked; on success the handle passes to the caller inside DataRoot. The first failure ends the
 * whole check, and platform failures are turned into user-facing errors on the way out.
 */
#include "local_state/data_folder.hpp"

#include "base/try.hpp"
#include "platform/path_text.hpp"

#include <utility>
#include <vector>

namespace halvex {
namespace {

// There is no default label, so compilers that warn about unhandled enumerators can point out a
// new finding. None, or a value outside the enumeration, gets the general sentence at the end.
std::string_view finding_text(SecurityFinding finding)
{
    switch (finding) {
    case SecurityFinding::None:
        break;
    case SecurityFinding::UnsafeRootOwner:
        return "Protected data root has unsafe owner";
    case SecurityFinding::UnsafeOwner:
        return "Protected data object has unsafe owner";
    case SecurityFinding::UnexpectedRootPermissions:
        return "Protected data root has unexpected permissions";
    case SecurityFinding::UnexpectedRootDacl:
        return "Protected data root has unexpected DACL";
    case SecurityFinding::UnprotectedRootDacl:
        return "Protected data root DACL is not protected";
    case SecurityFinding::InvalidDacl:
        return "Protected data object has a null or invalid DACL";
    case SecurityFinding::UnsafeAce:
        return "Protected data object has unsafe ACE";
    case SecurityFinding::UntrustedGrant:
        return "Protected data object grants access to an untrusted principal";
    case SecurityFinding::SymbolicLink:
        return "Symbolic link inside protected data directory";
    case SecurityFinding::ReparsePoint:
        return "Reparse point inside protected data directory";
    }
    return "Protected data entry was refused";
}

template <typename T> Result<T> in_words(IoResult<T> result)
{
    return map_error(std::move(result), data_folder_error);
}

}  // namespace

AppError data_folder_error(IoError error)
{
    // Only a security finding has its message replaced; other errors keep the text they came with.
    // The finding and path are read here, before the error is moved away.
    if (error.kind == IoErrorKind::UnsafeSecurity) {
        error.message = finding_text(error.finding);
        if (!error.path.empty()) error.message += ": " + platform::path_display(error.path);
    }
    return AppError::from_io(std::move(error));
}

Result<DataRoot> open_protected_data_root()
{
    auto base = TRY(in_words(platform::protected_data_base()));
    return open_protected_data_root_at(base);
}

Result<DataRoot> open_protected_data_root_at(const std::filesystem::path& base)
{
    return open_protected_data_root_at(base, SecurityChecks {});
}

// The order matters: the root is judged through its open handle, and the tree below is walked only
// once the root has passed.
Result<DataRoot> open_protected_data_root_at(const std::filesystem::path& base, const SecurityChecks& checks)
{
    auto root = base / "HalvexManager";
    TRY(in_words(platform::create_protected_directory(root)));
    // The handle closes on every early return below.
    auto entry = TRY(in_words(platform::open_protected_entry(root)));
    if (!entry.is_folder)
        return std::unexpected(
            AppError::local("Protected data root is not a directory: " + platform::path_display(root)));
    TRY(in_words(checks.root(entry, root)));
    TRY(check_protected_tree(root, checks.entry));
    // Moving the handle out keeps the folder open without a gap between the check and its use.
    return DataRoot { std::move(root), std::move(entry.handle) };
}

// Uses its own stack instead of recursion, so deep nesting does not use up the call stack. The
// root itself is not judged here, only what lies below it; an empty root succeeds.
Result<void> check_protected_tree(const std::filesystem::path& root, SecurityCheck check)
{
    std::vector<std::filesystem::path> stack { root };
    while (!stack.empty()) {
        auto folder = std::move(stack.back());
        stack.pop_back();
        auto entries = TRY(in_words(platform::list_protected_directory(folder)));
        for (auto& path : entries) {
            auto entry = TRY(in_words(platform::open_protected_entry(path)));
            TRY(in_words(check(entry, path)));
            // Pushed only after the check has passed, so the contents of a refused folder are not
            // listed.
            if (entry.is_folder) stack.push_back(std::move(path));
        }
    }
    return {};
}

}  // namespace halvex
