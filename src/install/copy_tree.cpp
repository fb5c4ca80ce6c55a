/*
 * Copies a file or a folder tree depth first, looking at each entry itself so that links are
 * refused, not followed. The first failure ends the walk, and what was copied before it stays at
 * the destination.
 */
#include "install/copy_tree.hpp"

#include "base/try.hpp"
#include "platform/fs.hpp"
#include "platform/path_text.hpp"

namespace halvex {

IoResult<void> copy_tree_refusing_links(const std::filesystem::path& source, const std::filesystem::path& destination)
{
    // A failure of the system names the entry it stopped at, on both sides.
    auto copying = [&]<typename T>(IoResult<T> result) -> IoResult<T> {
        // Wraps only this level's own system calls; errors from the recursion pass up unwrapped,
        // so the message names the innermost entry once.
        if (!result)
            return std::unexpected(with_context(
                "Could not copy " + platform::path_display(source) + " to " + platform::path_display(destination),
                result.error()));
        return result;
    };
    auto meta = TRY(copying(platform::link_metadata(source)));
    if (meta.is_link || meta.is_reparse_point)
        return std::unexpected(
            io_error(IoErrorKind::InvalidInput, "refusing to copy link " + platform::path_display(source)));
    if (meta.type == platform::FileType::File) return copying(platform::copy_file_new(source, destination));
    if (meta.type != platform::FileType::Directory)
        return std::unexpected(
            io_error(IoErrorKind::InvalidInput, "refusing to copy " + platform::path_display(source)));
    TRY(copying(platform::create_directory(destination)));
    for (const auto& name : TRY(copying(platform::list_directory(source))))
        TRY(copy_tree_refusing_links(source / name, destination / name));
    // Attributes come after the contents, as a restriction copied earlier could block creating
    // entries in the folder.
    return copying(platform::copy_attributes(source, destination));
}

}  // namespace halvex
