// Random bytes from getrandom.

#include "platform/random.hpp"

#include <cerrno>
#include <cstdlib>
#include <sys/random.h>

namespace halvex::platform {

std::string random_bytes(std::size_t count)
{
    std::string out(count, '\0');
    std::size_t filled = 0;
    while (filled < count) {
        // May return fewer bytes than asked for, or be interrupted by a signal, so the loop asks
        // for the rest until `count` bytes are filled.
        ssize_t got = ::getrandom(out.data() + filled, count - filled, 0);
        if (got < 0) {
            if (errno == EINTR) continue;
            std::abort();
        }
        filled += static_cast<std::size_t>(got);
    }
    return out;
}

}  // namespace halvex::platform
