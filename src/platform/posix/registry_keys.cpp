/*
 * Opens no key: each call returns null whatever its arguments.
 */
#include "platform/registry_keys.hpp"

namespace halvex::platform {

std::unique_ptr<RegistryKey> open_registry_key(RegistryRoot, RegistryView, std::u16string_view)
{
    return nullptr;
}

}  // namespace halvex::platform
