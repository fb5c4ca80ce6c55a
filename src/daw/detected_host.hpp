#pragma once
// A DAW host found on this computer, as the rest of the program sees it.

#include <string>

namespace halvex {

struct DetectedHost {
    std::string name;  // display name from the host table
    bool supports_clap = false;

    bool operator==(const DetectedHost&) const = default;
};

}  // namespace halvex
