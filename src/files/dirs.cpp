#include "files/dirs.hpp"

#include "base/try.hpp"
#include "platform/fs.hpp"
#include "platform/path_text.hpp"

#include <vector>

namespace halvex {
namespace {

bool is_folder(const std::filesystem::path& p)
{
    auto m = platform::metadata(p);
    return m && m->type == platform::FileType::Directory;
}

}  // namespace

IoResult<void> create_dir_with_existing_ancestor(const std::filesystem::path& folder)
{
    // Walk up to the nearest folder that exists, then create downwards.
    std::vector<std::filesystem::path> missing;
    std::filesystem::path p = folder;
    // With only /a present, /a/b/c collects c, then b; the reverse loop below creates b before c.
    while (!is_folder(p)) {
        std::filesystem::path parent = p.parent_path();
        // Reached at a root or at the first part of a relative path; nothing has been created yet.
        if (!p.has_relative_path() || parent.empty() || parent == p)
            return std::unexpected(io_error(IoErrorKind::NotFound, "Directory has no existing ancestor"));
        missing.push_back(p);
        p = parent;
    }
    for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
        auto made = platform::create_directory(*it);
        // AlreadyExists is forgiven only when a folder has the name; a file there remains an
        // error.
        if (!made && !(made.error().kind == IoErrorKind::AlreadyExists && is_folder(*it))) return made;
    }
    return {};
}

IoResult<void> create_dir_naming_failure(const std::filesystem::path& folder)
{
    auto made = create_dir_with_existing_ancestor(folder);
    if (!made)
        return std::unexpected(
            with_context("Could not create the folder " + platform::path_display(folder), made.error()));
    return {};
}

IoResult<void> remove_path(const std::filesystem::path& path)
{
    auto top = platform::link_metadata(path);
    if (!top) {
        if (top.error().kind == IoErrorKind::NotFound) return {};
        return std::unexpected(top.error());
    }
    if (top->is_link || top->type != platform::FileType::Directory) return platform::remove_entry(path);

    // Depth-first without recursion: a folder is removed once its entries are.
    struct Frame {
        std::filesystem::path folder;
        bool listed = false;
    };
    std::vector<Frame> stack { { path } };
    while (!stack.empty()) {
        // A folder comes to the top twice: first to be listed, then, with its children gone, to be
        // removed.
        if (stack.back().listed) {
            TRY(platform::remove_empty_directory(stack.back().folder));
            stack.pop_back();
            continue;
        }
        stack.back().listed = true;
        // A copy, since push_back below may reallocate the stack and invalidate references into
        // it.
        std::filesystem::path folder = stack.back().folder;
        for (const auto& name : TRY(platform::list_directory(folder))) {
            std::filesystem::path child = folder / name;
            auto meta = platform::link_metadata(child);
            if (!meta) {
                // An entry that vanished after the listing needs no removal.
                if (meta.error().kind == IoErrorKind::NotFound) continue;
                return std::unexpected(meta.error());
            }
            if (meta->is_link || meta->type != platform::FileType::Directory)
                TRY(platform::remove_entry(child));
            else
                stack.push_back({ child });
        }
    }
    return {};
}

}  // namespace halvex
