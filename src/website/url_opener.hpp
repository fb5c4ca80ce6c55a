#pragma once
// Shows an address in the default browser.

#include "base/io_error.hpp"

#include <memory>
#include <string_view>

namespace halvex {

class UrlOpener {
public:
    virtual ~UrlOpener() = default;
    // Waits until the system's launcher has finished. Callers ignore the outcome.
    virtual IoResult<void> open_url(std::string_view url) = 0;
};

// The system opener of the platform.
std::shared_ptr<UrlOpener> system_url_opener();

}  // namespace halvex
