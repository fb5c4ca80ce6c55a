#pragma once
// The saved sign-in record, its stored JSON form, and the store of named
// credential entries that keeps it.

#include "base/error.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace halvex {

struct SavedSignIn {
    std::optional<std::int64_t> expiry_ms;  // Unix ms; none = never expires
    std::string token;  // never empty
    std::optional<std::string> device_id;  // never empty
    bool operator==(const SavedSignIn&) const = default;
};

// All or nothing: none unless the text is an object with a non-empty token
// and well-formed optional fields.
std::optional<SavedSignIn> parse_saved_sign_in(std::string_view text);
// Compact, keys device_id, expiry_ms, token; absent values as null.
std::string saved_sign_in_json(const SavedSignIn& record);

inline constexpr std::string_view sign_in_service = "halvex-updater";
inline constexpr std::string_view main_entry = "device-default";
inline constexpr std::string_view expiry_entry = "device-default.expires";
inline constexpr std::string_view device_entry = "device-default.device";

// Keeps the saved sign-in under named credential entries; failures are kind 3. Implementations
// give the four entry operations; the rest is built on them here.
class SavedSignInStore {
public:
    virtual ~SavedSignInStore() = default;

    virtual std::optional<std::string> storage_notice() const = 0;
    virtual Result<void> write_entry(std::string_view entry, std::string_view text) = 0;
    // None for a missing or unreadable entry.
    virtual std::optional<std::string> read_entry(std::string_view entry) = 0;
    // A missing entry counts as deleted.
    virtual Result<void> delete_entry(std::string_view entry) = 0;

    Result<void> store_sign_in(std::string_view entry, const SavedSignIn& record);
    // Never writes or deletes; none wherever load_sign_in would fail.
    std::optional<SavedSignIn> load_sign_in_lenient(
        std::string_view main, std::string_view expiry, std::string_view device);
    // All three, always; the first failure.
    Result<void> clear_sign_in(std::string_view main, std::string_view expiry, std::string_view device);
    // Migrates the older form (a bare token with two side entries) on the way.
    Result<std::optional<SavedSignIn>> load_sign_in(
        std::string_view main, std::string_view expiry, std::string_view device);
};

}  // namespace halvex
