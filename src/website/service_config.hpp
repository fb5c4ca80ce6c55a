#pragma once
// The website service configuration held at the head of Services: built once
// at start-up and never changed.

#include "base/error.hpp"

#include <string>

namespace halvex {

struct ServiceConfig {
    std::string origin;  // no trailing "/"
    std::string client_id;
    std::string manifest_key_pem;
    std::string manifest_key_id;
    std::string source_check;
};

// The built-in values (the origin and key are build settings).
std::string builtin_website_origin();
std::string builtin_manifest_key_pem();
inline constexpr const char* builtin_client_id = "halvex-updater";
inline constexpr const char* builtin_manifest_key_id = "built-in";

// What a configuration is built from: all of it but the source check, which
// is always "removed".
struct ServiceConfigValues {
    std::string origin;
    std::string client_id;
    std::string manifest_key_pem;
    std::string manifest_key_id;
};

// Trims every trailing "/" from the origin and checks it with the origin rule.
Result<ServiceConfig> service_config_new(ServiceConfigValues values);
Result<ServiceConfig> builtin_service_config();

}  // namespace halvex
