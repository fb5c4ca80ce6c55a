#pragma once
// A URL opener that only keeps what it was asked to open.

#include "website/url_opener.hpp"

#include <string>
#include <string_view>
#include <vector>

namespace halvex::test {

class RecordingOpener final : public UrlOpener {
public:
    IoResult<void> open_url(std::string_view url) override
    {
        opened.emplace_back(url);
        return {};
    }
    std::vector<std::string> opened;
};

}  // namespace halvex::test
