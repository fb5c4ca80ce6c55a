#pragma once
// The website service configuration held at the head of Services.

#include <string>

namespace halvex {

struct ServiceConfig {
    std::string origin;  // no trailing "/"
    std::string client_id;
    std::string manifest_key_pem;
    std::string manifest_key_id;
    std::string source_check;
};

}  // namespace halvex
