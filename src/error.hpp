#pragma once
// The error value shared by every fallible operation, and the flat
// early-return helper used at call sites.

#include "platform/io_error.hpp"
#include "try.hpp"

#include <cstdint>
#include <expected>
#include <string>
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

struct AppError {
    std::string code;  // machine word callers test, usually empty
    std::string message;  // whole sentence shown to the user
    ErrorKind kind = ErrorKind::Local;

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
    // Kind 7, empty code, the I/O error's own text.
    static AppError from_io(IoError error);

    bool operator==(const AppError&) const = default;
};

template <typename T> using Result = std::expected<T, AppError>;

// An I/O result in the terms of AppError::from_io, so that TRY crosses from
// one to the other: TRY(app_result(platform::remove_entry(p))). (libstdc++ 12
// has no std::expected::transform_error.)
template <typename T> Result<T> app_result(IoResult<T> result)
{
    if (!result) return std::unexpected(AppError::from_io(std::move(result).error()));
    if constexpr (std::is_void_v<T>)
        return {};
    else
        return std::move(*result);
}

}  // namespace halvex
