#pragma once
// Random bytes from the system's generator.

#include <cstddef>
#include <string>

namespace halvex::platform {

// The system's generator does not fail (ProcessPrng on Windows, getrandom on
// POSIX); should it ever, the process ends rather than hand out weak bytes.
std::string random_bytes(std::size_t count);

}  // namespace halvex::platform
