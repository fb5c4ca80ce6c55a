#include "files/in_use.hpp"

#include "platform/fs.hpp"

namespace halvex {

IoResult<std::optional<std::string>> in_use_reason(const std::filesystem::path& path)
{
    if (!platform::metadata(path)) return std::nullopt;
    // A file open without delete sharing, or a folder with such a file inside,
    // cannot be moved, not even onto its own name; nothing changes otherwise.
    auto renamed = platform::rename_onto_itself(path);
    if (renamed) return std::nullopt;
    if (renamed.error().kind != IoErrorKind::InUse) return std::unexpected(renamed.error());
    return "the operating system reports it is in use (" + renamed.error().message + ")";
}

}  // namespace halvex
