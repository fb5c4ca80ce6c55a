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

// The words of AppError::code that the program acts on; any other word is
// Other.
enum class ErrorCode : std::uint8_t {
    None,  // empty code
    Unauthorized,
    MfaRequired,
    RateLimited,
    Other,
};

ErrorCode error_code_from(std::string_view word);

class AppError {
public:
    std::string code;  // machine word, usually empty; shown and stored as it is
    std::string message;  // whole sentence shown to the user
    ErrorKind kind = ErrorKind::Local;

    AppError() = default;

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

    // The one way to say what was being done when a cause failed:
    // "<context>: <the cause's text>" under `kind`. The cause's I/O kind and
    // OS code go with it, and so does its code when the cause is an AppError;
    // an I/O cause has none, so the caller may give one.
    static AppError with_context(ErrorKind kind, std::string_view context, IoError cause, std::string code = {});
    static AppError with_context(ErrorKind kind, std::string_view context, AppError cause);
    // The same over a result, so that TRY crosses with it:
    // TRY(AppError::with_context(ErrorKind::Local, "Cannot move x", platform::rename_entry(a, b))).
    template <typename T, typename E>
    static std::expected<T, AppError> with_context(
        ErrorKind kind, std::string_view context, std::expected<T, E> result);

    // The same failure reported under another kind, with an empty code.
    AppError reported_as(ErrorKind other) &&;

    // `code` as a word the program acts on.
    ErrorCode known_code() const { return error_code_from(code); }
    // The system's own cause, when an I/O error lies underneath: set only from
    // that cause, so that it always tells the failure the message reports.
    IoErrorKind io_kind() const { return io_kind_; }
    int os_code() const { return os_code_; }

    bool operator==(const AppError&) const = default;

private:
    AppError(ErrorKind kind, std::string code, std::string message);

    IoErrorKind io_kind_ = IoErrorKind::Other;
    int os_code_ = 0;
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

template <typename T, typename E>
Result<T> AppError::with_context(ErrorKind kind, std::string_view context, std::expected<T, E> result)
{
    return map_error(std::move(result), [&](E cause) { return with_context(kind, context, std::move(cause)); });
}

}  // namespace halvex
