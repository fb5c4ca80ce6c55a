#include "local_state/data_folder.hpp"

#include "try.hpp"

#include <utility>
#include <vector>

namespace halvex {

Result<DataRoot> open_protected_data_root()
{
    auto base = TRY(platform::protected_data_base());
    return open_protected_data_root_at(base);
}

Result<DataRoot> open_protected_data_root_at(const std::filesystem::path& base)
{
    return open_protected_data_root_at(base, SecurityChecks {});
}

Result<DataRoot> open_protected_data_root_at(const std::filesystem::path& base, const SecurityChecks& checks)
{
    auto root = base / "HalvexManager";
    TRY(platform::create_protected_directory(root));
    // The handle closes on every early return below.
    auto entry = TRY(platform::open_protected_entry(root));
    if (!entry.is_folder) return std::unexpected(AppError::local("Protected data root is not a directory"));
    TRY(checks.root(entry, root));
    TRY(check_protected_tree(root, checks.entry));
    return DataRoot { std::move(root), std::move(entry.handle) };
}

Result<void> check_protected_tree(const std::filesystem::path& root,
    Result<void> (*check)(const platform::ProtectedEntry&, const std::filesystem::path&))
{
    std::vector<std::filesystem::path> stack { root };
    while (!stack.empty()) {
        auto folder = std::move(stack.back());
        stack.pop_back();
        auto entries = TRY(platform::list_protected_directory(folder));
        for (auto& path : entries) {
            auto entry = TRY(platform::open_protected_entry(path));
            TRY(check(entry, path));
            if (entry.is_folder) stack.push_back(std::move(path));
        }
    }
    return {};
}

}  // namespace halvex
