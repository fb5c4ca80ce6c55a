#pragma once
// The system's credential store: generic credentials addressed by a service
// and an entry name (Windows Credential Manager; the Secret Service keyring
// on POSIX desktops). Secrets are UTF-8 text in and out.

#include "base/io_error.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace halvex::platform {

IoResult<void> credential_write(std::string_view service, std::string_view entry, std::string_view secret);
// None when there is no such credential.
IoResult<std::optional<std::string>> credential_read(std::string_view service, std::string_view entry);
// A missing credential is an error of kind NotFound.
IoResult<void> credential_delete(std::string_view service, std::string_view entry);

}  // namespace halvex::platform
