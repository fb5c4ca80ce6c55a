#pragma once
// The I/O error of the platform layer: what went wrong, in a form callers can
// test, and the system's own text for it.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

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
    UnsafeSecurity,  // an entry someone untrusted could have prepared: see `finding`
};

// What the judgement of an entry's security found. The names follow the
// systems' own terms, so each tells one finding of one system.
enum class SecurityFinding : std::uint8_t {
    None,
    UnsafeRootOwner,
    UnsafeOwner,  // of an entry below the root
    UnexpectedRootPermissions,  // POSIX mode bits or ACLs
    UnexpectedRootDacl,
    UnprotectedRootDacl,  // inherits from its parent
    InvalidDacl,  // null or unreadable
    UnsafeAce,
    UntrustedGrant,
    SymbolicLink,
    ReparsePoint,
};

struct IoError {
    IoErrorKind kind = IoErrorKind::Other;
    int os_code = 0;  // errno or Win32 error number; 0 when made up by us
    std::string message;  // the system's text, empty for a finding
    SecurityFinding finding = SecurityFinding::None;
    std::filesystem::path path;  // the entry of a finding, when it names one
};

template <typename T> using IoResult = std::expected<T, IoError>;

inline IoError io_error(IoErrorKind kind, std::string message)
{
    return IoError { kind, 0, std::move(message) };
}

// The refusal of bytes that make no sense: return invalid_data("...").
inline std::unexpected<IoError> invalid_data(std::string message)
{
    return std::unexpected(io_error(IoErrorKind::InvalidData, std::move(message)));
}

// "<context>: <the cause's text>", the cause's kind and OS code kept.
inline IoError with_context(std::string_view context, IoError cause)
{
    cause.message = std::string(context) + ": " + cause.message;
    return cause;
}

inline IoError security_finding(SecurityFinding finding, std::filesystem::path path = {})
{
    return IoError { IoErrorKind::UnsafeSecurity, 0, {}, finding, std::move(path) };
}

}  // namespace halvex
