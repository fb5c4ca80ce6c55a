// Stand-in until the search lands.

#include "bundle_scan/existing_installation.hpp"

namespace halvex {

Result<ExistingInstallation> find_existing_installation(const Services&, const CatalogEntry&)
{
    return std::unexpected(AppError::local("Finding existing installations is not available in this build."));
}

}  // namespace halvex
