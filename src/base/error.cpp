#include "base/error.hpp"

namespace halvex {

ErrorCode error_code_from(std::string_view word)
{
    if (word.empty()) return ErrorCode::None;
    if (word == "unauthorized") return ErrorCode::Unauthorized;
    if (word == "mfa_required") return ErrorCode::MfaRequired;
    if (word == "rate_limited") return ErrorCode::RateLimited;
    return ErrorCode::Other;
}

namespace {

AppError make(ErrorKind kind, std::string code, std::string message)
{
    ErrorCode known = error_code_from(code);
    return { std::move(code), std::move(message), kind, known };
}

}  // namespace

AppError AppError::connection(std::string message)
{
    return make(ErrorKind::Connection, {}, std::move(message));
}

AppError AppError::redirect(std::string message)
{
    return make(ErrorKind::Redirect, {}, std::move(message));
}

AppError AppError::sign_in(std::string message)
{
    return make(ErrorKind::SignIn, {}, std::move(message));
}

AppError AppError::sign_in(std::string code, std::string message)
{
    return make(ErrorKind::SignIn, std::move(code), std::move(message));
}

AppError AppError::catalog(std::string message)
{
    return make(ErrorKind::Catalog, {}, std::move(message));
}

AppError AppError::catalog(std::string code, std::string message)
{
    return make(ErrorKind::Catalog, std::move(code), std::move(message));
}

AppError AppError::download(std::string message)
{
    return make(ErrorKind::Download, {}, std::move(message));
}

AppError AppError::download(std::string code, std::string message)
{
    return make(ErrorKind::Download, std::move(code), std::move(message));
}

AppError AppError::archive(std::string message)
{
    return make(ErrorKind::Archive, {}, std::move(message));
}

AppError AppError::local(std::string message)
{
    return make(ErrorKind::Local, {}, std::move(message));
}

AppError AppError::local(std::string code, std::string message)
{
    return make(ErrorKind::Local, std::move(code), std::move(message));
}

AppError AppError::from_io(IoError error)
{
    AppError made = make(ErrorKind::Local, {}, std::move(error.message));
    made.io_kind = error.kind;
    made.os_code = error.os_code;
    return made;
}

AppError AppError::reported_as(ErrorKind other) &&
{
    code.clear();
    known_code = ErrorCode::None;
    kind = other;
    return std::move(*this);
}

AppError AppError::with_context(ErrorKind kind, std::string_view context, const IoError& cause, std::string code)
{
    AppError made = make(kind, std::move(code), std::string(context) + ": " + cause.message);
    made.io_kind = cause.kind;
    made.os_code = cause.os_code;
    return made;
}

AppError AppError::with_context(ErrorKind kind, std::string_view context, const AppError& cause)
{
    AppError made = make(kind, cause.code, std::string(context) + ": " + cause.message);
    made.io_kind = cause.io_kind;
    made.os_code = cause.os_code;
    return made;
}

}  // namespace halvex
