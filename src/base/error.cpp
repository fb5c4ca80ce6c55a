/*
 * Builds AppError values and relabels them as a failure travels up. The named constructors share
 * one private constructor, from_io adds the I/O kind and OS code, and with_context and reported_as
 * change an existing error without touching those two.
 */
#include "base/error.hpp"

namespace halvex {

// Matching is exact and case-sensitive: "Rate_Limited" gives Other, while an empty word gives
// None.
ErrorCode error_code_from(std::string_view word)
{
    if (word.empty()) return ErrorCode::None;
    if (word == "unauthorized") return ErrorCode::Unauthorized;
    if (word == "mfa_required") return ErrorCode::MfaRequired;
    if (word == "rate_limited") return ErrorCode::RateLimited;
    return ErrorCode::Other;
}

AppError::AppError(ErrorKind kind_, std::string code_, std::string message_)
    : code(std::move(code_))
    , message(std::move(message_))
    , kind(kind_)
{
}

AppError AppError::connection(std::string message)
{
    return AppError(ErrorKind::Connection, {}, std::move(message));
}

AppError AppError::redirect(std::string message)
{
    return AppError(ErrorKind::Redirect, {}, std::move(message));
}

AppError AppError::sign_in(std::string message)
{
    return AppError(ErrorKind::SignIn, {}, std::move(message));
}

AppError AppError::sign_in(std::string code, std::string message)
{
    return AppError(ErrorKind::SignIn, std::move(code), std::move(message));
}

AppError AppError::catalog(std::string message)
{
    return AppError(ErrorKind::Catalog, {}, std::move(message));
}

AppError AppError::catalog(std::string code, std::string message)
{
    return AppError(ErrorKind::Catalog, std::move(code), std::move(message));
}

AppError AppError::download(std::string message)
{
    return AppError(ErrorKind::Download, {}, std::move(message));
}

AppError AppError::download(std::string code, std::string message)
{
    return AppError(ErrorKind::Download, std::move(code), std::move(message));
}

AppError AppError::archive(std::string message)
{
    return AppError(ErrorKind::Archive, {}, std::move(message));
}

AppError AppError::local(std::string message)
{
    return AppError(ErrorKind::Local, {}, std::move(message));
}

AppError AppError::local(std::string code, std::string message)
{
    return AppError(ErrorKind::Local, std::move(code), std::move(message));
}

AppError AppError::from_io(IoError error)
{
    // The constructor leaves io_kind_ at Other and os_code_ at 0, so both have to be copied over
    // by hand; without that, io_kind() would not tell the cause.
    AppError made(ErrorKind::Local, {}, std::move(error.message));
    made.io_kind_ = error.kind;
    made.os_code_ = error.os_code;
    return made;
}

AppError AppError::reported_as(ErrorKind other) &&
{
    // With the word gone, known_code() answers None; the message, I/O kind and OS code stay.
    code.clear();
    kind = other;
    return std::move(*this);
}

AppError AppError::with_context(ErrorKind kind, std::string_view context, IoError cause, std::string code)
{
    // from_io gives kind Local and an empty code. The code is filled in here, and the overload
    // below replaces the kind.
    AppError made = from_io(std::move(cause));
    made.code = std::move(code);
    return with_context(kind, context, std::move(made));
}

AppError AppError::with_context(ErrorKind kind, std::string_view context, AppError cause)
{
    // Contexts nest outermost first: "disk full" wrapped in "Cannot write a" and then in "Cannot
    // install b" reads "Cannot install b: Cannot write a: disk full".
    cause.message = std::string(context) + ": " + cause.message;
    cause.kind = kind;
    return cause;
}

}  // namespace halvex
