// Stand-in until the self-update lands: the Manager's row reports that its
// update cannot run yet.

#include "self_update/update_manager.hpp"

namespace halvex {

Result<void> update_manager(const Services&, const Release&, DownloadProgress&)
{
    return std::unexpected(AppError::local("The Manager cannot update itself in this build."));
}

}  // namespace halvex
