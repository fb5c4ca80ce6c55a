// The Secret Service keyring through libsecret: one item per entry, found by
// the service and entry attributes, in the default collection.

#include "platform/credentials.hpp"

#include <libsecret/secret.h>

namespace halvex::platform {
namespace {

// The static is built on the first call and lives until the program ends, so the returned pointer
// stays valid. The entry with a null name ends the attribute list.
const SecretSchema* schema()
{
    static const SecretSchema s = {
        "com.halvex.Manager.Credential",
        SECRET_SCHEMA_NONE,
        {
            { "service", SECRET_SCHEMA_ATTRIBUTE_STRING },
            { "entry", SECRET_SCHEMA_ATTRIBUTE_STRING },
            { nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING },
        },
    };
    return &s;
}

// Takes over the GError: the message is read first, then the error is freed, so a caller must not
// touch it afterwards. A null error or null message yields the fallback text.
IoError take_error(GError* error, const char* fallback)
{
    IoError out = io_error(IoErrorKind::Other, error && error->message ? error->message : fallback);
    if (error) g_error_free(error);
    return out;
}

}  // namespace

IoResult<void> credential_write(std::string_view service, std::string_view entry, std::string_view secret)
{
    std::string s(service), e(entry), value(secret);
    // The label is only for display, for example entry "token" and service "app" give "token.app".
    // Lookups go by the two attributes.
    std::string label = e + "." + s;
    GError* error = nullptr;
    // Storing again under the same service and entry updates the existing item instead of adding a
    // second one. The last nullptr ends the variable attribute list.
    gboolean ok = secret_password_store_sync(schema(), SECRET_COLLECTION_DEFAULT, label.c_str(), value.c_str(), nullptr,
        &error, "service", s.c_str(), "entry", e.c_str(), nullptr);
    if (!ok) return std::unexpected(take_error(error, "the keyring refused the secret"));
    return {};
}

IoResult<std::optional<std::string>> credential_read(std::string_view service, std::string_view entry)
{
    std::string s(service), e(entry);
    GError* error = nullptr;
    gchar* found
        = secret_password_lookup_sync(schema(), nullptr, &error, "service", s.c_str(), "entry", e.c_str(), nullptr);
    // A null result alone is ambiguous, so the error is tested first. Null without an error means
    // that no item matched, which is a success with an empty optional.
    if (error) return std::unexpected(take_error(error, "the keyring could not be read"));
    if (!found) return std::optional<std::string>();
    std::string value(found);
    secret_password_free(found);
    return std::optional<std::string>(std::move(value));
}

IoResult<void> credential_delete(std::string_view service, std::string_view entry)
{
    std::string s(service), e(entry);
    GError* error = nullptr;
    gboolean removed
        = secret_password_clear_sync(schema(), nullptr, &error, "service", s.c_str(), "entry", e.c_str(), nullptr);
    // FALSE without an error means nothing matched. Unlike credential_read, which reports absence
    // as success, deletion turns it into NotFound.
    if (error) return std::unexpected(take_error(error, "the keyring could not delete the secret"));
    if (!removed) return std::unexpected(io_error(IoErrorKind::NotFound, "no such credential"));
    return {};
}

}  // namespace halvex::platform
