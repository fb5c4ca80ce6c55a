#include "files/atomic_write.hpp"

#include "base/try.hpp"
#include "files/dirs.hpp"
#include "platform/fs.hpp"

namespace halvex {

IoResult<void> write_file_atomic(const std::filesystem::path& target, std::string_view bytes)
{
    if (!target.has_relative_path()) return std::unexpected(io_error(IoErrorKind::NotFound, "metadata has no parent"));
    std::filesystem::path parent = target.parent_path();
    // A bare file name has an empty parent and needs no folder made.
    if (!parent.empty()) TRY(create_dir_with_existing_ancestor(parent));

    std::filesystem::path sibling = target;
    // "state.json" becomes "state.atomic-tmp".
    sibling.replace_extension("atomic-tmp");
    {
        // The block closes the handle before the replace, which Windows can refuse for an open
        // file.
        auto file = TRY(platform::File::open(sibling, platform::File::Mode::WriteTruncate));
        TRY(file.write_all(bytes));
        TRY(file.flush());
    }
    return replace_file(sibling, target);
}

IoResult<void> replace_file(const std::filesystem::path& from, const std::filesystem::path& to)
{
    return platform::replace_file(from, to);
}

}  // namespace halvex
