#pragma once
// The I/O error of the platform layer: what went wrong, in a form callers can
// test, and the system's own text for it.

#include <expected>
#include <string>

namespace halvex {

enum class IoErrorKind {
    Other,
    NotFound,
    AlreadyExists,
    PermissionDenied,
    InvalidInput,
    InUse,  // sharing or lock violation
    WouldBlock,  // a lock that is held elsewhere
    NotEmpty,
    InvalidData,  // the bytes read make no sense (a damaged archive or stream)
    BrokenPipe,  // the writing end of a pipe went away
};

struct IoError {
    IoErrorKind kind = IoErrorKind::Other;
    int os_code = 0;  // errno or Win32 error number; 0 when made up by us
    std::string message;
};

template <typename T> using IoResult = std::expected<T, IoError>;

inline IoError io_error(IoErrorKind kind, std::string message)
{
    return IoError { kind, 0, std::move(message) };
}

}  // namespace halvex
