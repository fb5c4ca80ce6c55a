#pragma once
// The error value shared by every fallible operation, and the flat
// early-return helper used at call sites.

#include "base/io_error.hpp"
#include "base/try.hpp"

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

namespace halvex {

// The byte codes of AppError::kind.
enum class ErrorKind : std::uint8_t {
    Connection = 1,
    Redirect = 2,
    SignIn = 3,
    Catalog = 4,
    Download = 5,
    Archive = 6,
    Local = 7,
};

// The words of AppError::code that the program acts on, read once when the
// error is made; any other word is Other.
enum class ErrorCode : std::uint8_t {
    None,  // empty code
    Unauthorized,
    MfaRequired,
    RateLimited,
    Other,
};

ErrorCode error_code_from(std::string_view word);

struct AppError {
    std::string code;  // machine word, usually empty; shown and stored as it is
    std::string message;  // whole sentence shown to the user
    ErrorKind kind = ErrorKind::Local;
    ErrorCode known_code = ErrorCode::None;  // `code`, for comparing
    // The system's own cause, when an I/O error lies underneath.
    IoErrorKind io_kind = IoErrorKind::Other;
    int os_code = 0;

    // Named constructors for the kinds, empty code unless one is given.
    static AppError connection(std::string message);
    static AppError redirect(std::string message);
    static AppError sign_in(std::string message);
    static AppError sign_in(std::string code, std::string message);
    static AppError catalog(std::string message);
    static AppError catalog(std::string code, std::string message);
    static AppError download(std::string message);
    static AppError download(std::string code, std::string message);
    static AppError archive(std::string message);
    static AppError local(std::string message);
    static AppError local(std::string code, std::string message);
    // Kind 7, empty code, the I/O error's own text, kind and OS code.
    static AppError from_io(IoError error);
    // "<context>: <the cause's text>" under `kind`, keeping the cause's I/O
    // kind and OS code (and code, for an AppError cause).
    static AppError with_context(ErrorKind kind, std::string_view context, const IoError& cause, std::string code = {});
    static AppError with_context(ErrorKind kind, std::string_view context, const AppError& cause);

    // The same failure reported under another kind, with an empty code.
    AppError reported_as(ErrorKind other) &&;

    bool operator==(const AppError&) const = default;
};

template <typename T> using Result = std::expected<T, AppError>;

// The value, or the error made an AppError by `make`. (libstdc++ 12 has no
// std::expected::transform_error.)
template <typename T, typename E, typename Make> Result<T> map_error(std::expected<T, E> result, Make&& make)
{
    if (!result) return std::unexpected(make(std::move(result).error()));
    if constexpr (std::is_void_v<T>)
        return {};
    else
        return std::move(*result);
}

// An I/O result in the terms of AppError::from_io, so that TRY crosses from
// one to the other: TRY(app_result(platform::remove_entry(p))).
template <typename T> Result<T> app_result(IoResult<T> result)
{
    return map_error(std::move(result), AppError::from_io);
}

// The same with the context of AppError::with_context:
// TRY(in_context(ErrorKind::Local, "Cannot move x", platform::rename_entry(a, b))).
template <typename T, typename E>
Result<T> in_context(ErrorKind kind, std::string_view context, std::expected<T, E> result)
{
    return map_error(std::move(result), [&](const E& cause) { return AppError::with_context(kind, context, cause); });
}

}  // namespace halvex
