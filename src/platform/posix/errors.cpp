/*
 * Turns errno values into IoError, sorting the known codes into kinds and leaving the rest as
 * Other. The raw number is kept beside the text. last_error reads errno itself, so it has to run
 * before another call can overwrite it.
 */
#include "platform/posix/errors.hpp"

#include <cerrno>
#include <cstring>
#include <string>

namespace halvex::platform::posix {

IoError error_from(int errnum)
{
    IoErrorKind kind = IoErrorKind::Other;
    switch (errnum) {
    case ENOENT:
    case ENOTDIR:
        kind = IoErrorKind::NotFound;
        break;
    case EEXIST:
        kind = IoErrorKind::AlreadyExists;
        break;
    case EACCES:
    case EPERM:
        kind = IoErrorKind::PermissionDenied;
        break;
    case EINVAL:
    case ENAMETOOLONG:
        kind = IoErrorKind::InvalidInput;
        break;
    case EBUSY:
    case ETXTBSY:
        kind = IoErrorKind::InUse;
        break;
    case EWOULDBLOCK:
        kind = IoErrorKind::WouldBlock;
        break;
    case ENOTEMPTY:
        kind = IoErrorKind::NotEmpty;
        break;
    case EPIPE:
        kind = IoErrorKind::BrokenPipe;
        break;
    default:
        break;
    }
    char buf[256];
    // GNU strerror_r returns the text, which may or may not live in buf.
    const char* text = strerror_r(errnum, buf, sizeof buf);
    // ENOENT, for example, gives NotFound, the number 2 and "No such file or directory (os error
    // 2)".
    return IoError { kind, errnum, std::string(text) + " (os error " + std::to_string(errnum) + ")" };
}

IoError last_error()
{
    return error_from(errno);
}

}  // namespace halvex::platform::posix
