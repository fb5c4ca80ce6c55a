/*
 * Puts the platform's system handler behind the UrlOpener interface, so that callers need not know
 * the platform call.
 */
#include "website/url_opener.hpp"

#include "platform/system.hpp"

namespace halvex {
namespace {

class SystemUrlOpener final : public UrlOpener {
public:
    IoResult<void> open_url(std::string_view url) override { return platform::open_with_system_handler(url); }
};

}  // namespace

std::shared_ptr<UrlOpener> system_url_opener()
{
    return std::make_shared<SystemUrlOpener>();
}

}  // namespace halvex
