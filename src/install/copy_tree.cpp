/*
 * Copies a file, or by recursion a folder, into a new name. Each entry's own metadata is checked
 * before it is copied, so the walk stops at the first link it meets.
 */
#include "install/copy_tree.hpp"

#include "platform/fs.hpp"
#include "text/utf.hpp"
#include "try.hpp"

namespace halvex {

IoResult<void> copy_tree_refusing_links(const std::filesystem::path& source, const std::filesystem::path& destination)
{
    auto meta = TRY(platform::link_metadata(source));
    if (meta.is_link || meta.is_reparse_point)
        return std::unexpected(io_error(IoErrorKind::InvalidInput, "refusing to copy link " + path_display(source)));
    if (meta.type == platform::FileType::File) return platform::copy_file_new(source, destination);
    if (meta.type != platform::FileType::Directory)
        return std::unexpected(io_error(IoErrorKind::InvalidInput, "refusing to copy " + path_display(source)));
    TRY(platform::create_directory(destination));
    for (const auto& name : TRY(platform::list_directory(source)))
        TRY(copy_tree_refusing_links(source / name, destination / name));
    // Comes after the children, so that adding them cannot disturb what it sets on the folder.
    return platform::copy_attributes(source, destination);
}

}  // namespace halvex
