#pragma once
// The saved sign-in in the system's credential store.

#include "services/saved_sign_in_store.hpp"

#include <memory>

namespace halvex {

// Holds no state: every operation opens its entry afresh.
class SystemCredentialStore final : public SavedSignInStore {
public:
    std::optional<std::string> storage_notice() const override { return std::nullopt; }
    Result<void> write_entry(std::string_view entry, std::string_view text) override;
    std::optional<std::string> read_entry(std::string_view entry) override;
    Result<void> delete_entry(std::string_view entry) override;
};

// Most UTF-16 code units a credential's secret may hold (2560 bytes).
inline constexpr std::size_t credential_secret_max_units = 1280;

}  // namespace halvex
