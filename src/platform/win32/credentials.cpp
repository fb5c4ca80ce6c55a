// Generic credentials of the Windows Credential Manager: target
// "{entry}.{service}", user name the entry, the secret as UTF-16LE without
// terminator, enterprise persistence.

#include "platform/credentials.hpp"

#include "base/utf.hpp"
#include "platform/win32/errors.hpp"

#include <windows.h>

#include <cstring>
#include <wincred.h>

namespace halvex::platform {
namespace {

std::wstring target_name(std::string_view service, std::string_view entry)
{
    // The entry comes first: service "app" and entry "token" give "token.app". Write, read and
    // delete all build the name here, so a change to it would lose sight of secrets already
    // stored.
    return win32::to_wide(std::string(entry) + "." + std::string(service));
}

}  // namespace

IoResult<void> credential_write(std::string_view service, std::string_view entry, std::string_view secret)
{
    // The secret is converted strictly, since replacing bad bytes would store a different secret
    // without notice.
    auto wide = utf8_to_utf16(secret);
    if (!wide) return std::unexpected(io_error(IoErrorKind::InvalidInput, "The secret is not valid UTF-8."));
    // The limit counts UTF-16 bytes: 1280 ASCII characters make 2560 and pass, 1281 make 2562 and
    // are refused. A character outside the basic plane costs four.
    std::size_t bytes = wide->size() * 2;
    if (bytes > 2560)  // CRED_MAX_CREDENTIAL_BLOB_SIZE; mingw's header has an older value
        return std::unexpected(io_error(IoErrorKind::InvalidInput, "The secret is longer than 2560 bytes."));
    std::string blob(bytes, '\0');
    // Low byte first: U+20AC is stored as AC 20.
    for (std::size_t i = 0; i < wide->size(); ++i) {
        blob[2 * i] = static_cast<char>((*wide)[i] & 0xFF);
        blob[2 * i + 1] = static_cast<char>((*wide)[i] >> 8);
    }
    // The structure only points at these strings and at the blob, so they must live until
    // CredWriteW returns.
    std::wstring target = target_name(service, entry);
    std::wstring user = win32::to_wide(entry);
    CREDENTIALW credential {};
    credential.Flags = 0;
    credential.Type = CRED_TYPE_GENERIC;
    credential.TargetName = target.data();
    credential.CredentialBlobSize = static_cast<DWORD>(bytes);
    credential.CredentialBlob = reinterpret_cast<LPBYTE>(blob.data());
    credential.Persist = CRED_PERSIST_ENTERPRISE;
    credential.UserName = user.data();
    // A credential with the same target and type is overwritten.
    if (!CredWriteW(&credential, 0)) return std::unexpected(win32::last_error());
    return {};
}

IoResult<std::optional<std::string>> credential_read(std::string_view service, std::string_view entry)
{
    std::wstring target = target_name(service, entry);
    PCREDENTIALW found = nullptr;
    if (!CredReadW(target.c_str(), CRED_TYPE_GENERIC, 0, &found)) {
        // A missing entry is a normal answer here, unlike in credential_delete; an empty stored
        // secret comes back as an empty string instead.
        if (GetLastError() == ERROR_NOT_FOUND) return std::optional<std::string>();
        return std::unexpected(win32::last_error());
    }
    std::u16string text;
    // Another program may have stored an odd number of bytes, which cannot be UTF-16 and ends in
    // the same error as a bad surrogate.
    bool even = found->CredentialBlobSize % 2 == 0;
    if (even) {
        text.resize(found->CredentialBlobSize / 2);
        for (std::size_t i = 0; i < text.size(); ++i)
            text[i] = static_cast<char16_t>(found->CredentialBlob[2 * i] | found->CredentialBlob[2 * i + 1] << 8);
    }
    // Frees the blob as well, so the text is copied out before.
    CredFree(found);
    auto utf8 = even ? utf16_to_utf8(text) : std::nullopt;
    if (!utf8) return std::unexpected(io_error(IoErrorKind::InvalidInput, "The secret is not valid UTF-16."));
    return std::optional<std::string>(std::move(*utf8));
}

IoResult<void> credential_delete(std::string_view service, std::string_view entry)
{
    std::wstring target = target_name(service, entry);
    if (!CredDeleteW(target.c_str(), CRED_TYPE_GENERIC, 0)) {
        DWORD code = GetLastError();
        IoError error = win32::error_from(code);
        // error_from has no case for this code and would report Other.
        if (code == ERROR_NOT_FOUND) error.kind = IoErrorKind::NotFound;
        return std::unexpected(error);
    }
    return {};
}

}  // namespace halvex::platform
