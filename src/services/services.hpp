#pragma once
// The state every background task receives, built once at start-up and shared
// by reference counting. Only the settings change after start-up.

#include "local_state/settings.hpp"
#include "services/saved_sign_in_store.hpp"
#include "website/service_config.hpp"
#include "website/url_opener.hpp"

#include <filesystem>
#include <memory>
#include <mutex>

namespace halvex {

class Services {
public:
    Services(ServiceConfig config, std::filesystem::path data_folder, std::shared_ptr<SavedSignInStore> store,
        std::shared_ptr<UrlOpener> opener);

    const ServiceConfig config;
    const std::filesystem::path data_folder;
    const std::shared_ptr<SavedSignInStore> sign_in_store;
    const std::shared_ptr<UrlOpener> url_opener;

    // A copy taken under the lock.
    Settings settings_snapshot() const;
    // Replaces the settings whole.
    void replace_settings(Settings settings);

private:
    mutable std::mutex settings_mutex_;
    Settings settings_;
};

// Settings start at the defaults.
std::shared_ptr<Services> services_new(ServiceConfig config, std::filesystem::path data_folder,
    std::shared_ptr<SavedSignInStore> store, std::shared_ptr<UrlOpener> opener);

inline Settings settings_snapshot(const Services& services)
{
    return services.settings_snapshot();
}

}  // namespace halvex
