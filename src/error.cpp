/*
 * The factories fill an AppError in member order: code, message, kind. One-argument forms leave
 * the code empty, so callers that test for a code word need an error built with a two-argument
 * form.
 */
#include "error.hpp"

namespace halvex {

AppError AppError::connection(std::string message)
{
    return { {}, std::move(message), ErrorKind::Connection };
}

AppError AppError::redirect(std::string message)
{
    return { {}, std::move(message), ErrorKind::Redirect };
}

AppError AppError::sign_in(std::string message)
{
    return { {}, std::move(message), ErrorKind::SignIn };
}

// The code comes first; both parameters are strings, so swapped arguments would still compile.
AppError AppError::sign_in(std::string code, std::string message)
{
    return { std::move(code), std::move(message), ErrorKind::SignIn };
}

AppError AppError::catalog(std::string message)
{
    return { {}, std::move(message), ErrorKind::Catalog };
}

AppError AppError::catalog(std::string code, std::string message)
{
    return { std::move(code), std::move(message), ErrorKind::Catalog };
}

AppError AppError::download(std::string message)
{
    return { {}, std::move(message), ErrorKind::Download };
}

AppError AppError::download(std::string code, std::string message)
{
    return { std::move(code), std::move(message), ErrorKind::Download };
}

AppError AppError::archive(std::string message)
{
    return { {}, std::move(message), ErrorKind::Archive };
}

AppError AppError::local(std::string message)
{
    return { {}, std::move(message), ErrorKind::Local };
}

AppError AppError::local(std::string code, std::string message)
{
    return { std::move(code), std::move(message), ErrorKind::Local };
}

// The IoErrorKind is dropped here: a caller that must tell NotFound or AlreadyExists apart has to
// look at the IoError before converting it.
AppError AppError::from_io(IoError error)
{
    return { {}, std::move(error.message), ErrorKind::Local };
}

}  // namespace halvex
