#include "sign_in/system_credential_store.hpp"

#include "base/try.hpp"
#include "base/utf.hpp"
#include "platform/credentials.hpp"

namespace halvex {
namespace {

struct CredentialEntry {
    std::string_view service;
    std::string_view name;
};

Result<CredentialEntry> credential_entry(std::string_view name)
{
    if (name.empty() || name.find('\0') != std::string_view::npos)
        return std::unexpected(AppError::sign_in("The credential entry name is not valid."));
    return CredentialEntry { sign_in_service, name };
}

}  // namespace

Result<void> SystemCredentialStore::write_entry(std::string_view name, std::string_view text)
{
    CredentialEntry entry = TRY(credential_entry(name));
    // Checked here so that every platform keeps to the Windows limit.
    auto units = utf8_to_utf16(text);
    constexpr std::string_view cannot_store = "Could not store the token in the system keyring";
    if (!units)
        return std::unexpected(AppError::with_context(
            ErrorKind::SignIn, cannot_store, io_error(IoErrorKind::InvalidInput, "The text is not valid UTF-8.")));
    if (units->size() > credential_secret_max_units)
        return std::unexpected(AppError::with_context(ErrorKind::SignIn, cannot_store,
            io_error(IoErrorKind::InvalidInput, "The secret is longer than 2560 bytes.")));
    return AppError::with_context(
        ErrorKind::SignIn, cannot_store, platform::credential_write(entry.service, entry.name, text));
}

std::optional<std::string> SystemCredentialStore::read_entry(std::string_view name)
{
    auto entry = credential_entry(name);
    if (!entry) return std::nullopt;
    auto text = platform::credential_read(entry->service, entry->name);
    if (!text) return std::nullopt;
    return *text;
}

Result<void> SystemCredentialStore::delete_entry(std::string_view name)
{
    CredentialEntry entry = TRY(credential_entry(name));
    auto deleted = platform::credential_delete(entry.service, entry.name);
    if (!deleted && deleted.error().kind != IoErrorKind::NotFound)
        return std::unexpected(AppError::with_context(
            ErrorKind::SignIn, "Could not remove the saved sign-in from the system keyring", deleted.error()));
    return {};
}

}  // namespace halvex
