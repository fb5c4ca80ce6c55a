/*
 * Moves the start-up parts into the shared Services object, and passes the settings in and out by
 * value under one mutex.
 */
#include "services/services.hpp"

namespace halvex {

Services::Services(ServiceConfig config_, std::filesystem::path data_folder_, std::shared_ptr<SavedSignInStore> store,
    std::shared_ptr<UrlOpener> opener)
    : config(std::move(config_))
    , data_folder(std::move(data_folder_))
    , sign_in_store(std::move(store))
    , url_opener(std::move(opener))
{
}

Settings Services::settings_snapshot() const
{
    // The returned copy is made before the lock is released, so a reader gets the old settings or
    // the new ones, never a mixture.
    std::lock_guard lock(settings_mutex_);
    return settings_;
}

void Services::replace_settings(Settings settings)
{
    std::lock_guard lock(settings_mutex_);
    settings_ = std::move(settings);
}

std::shared_ptr<Services> services_new(ServiceConfig config, std::filesystem::path data_folder,
    std::shared_ptr<SavedSignInStore> store, std::shared_ptr<UrlOpener> opener)
{
    return std::make_shared<Services>(std::move(config), std::move(data_folder), std::move(store), std::move(opener));
}

}  // namespace halvex
