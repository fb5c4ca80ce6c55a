#include "error.hpp"

namespace halvex {

AppError app_error(ErrorKind kind, std::string message)
{
    return AppError { {}, std::move(message), kind };
}

AppError app_error_with_code(ErrorKind kind, std::string code, std::string message)
{
    return AppError { std::move(code), std::move(message), kind };
}

AppError app_error_from_io(IoError error)
{
    return AppError { {}, std::move(error.message), ErrorKind::Local };
}

AppError AppError::connection(std::string message)
{
    return app_error(ErrorKind::Connection, std::move(message));
}

AppError AppError::redirect(std::string message)
{
    return app_error(ErrorKind::Redirect, std::move(message));
}

AppError AppError::sign_in(std::string code, std::string message)
{
    return app_error_with_code(ErrorKind::SignIn, std::move(code), std::move(message));
}

AppError AppError::catalog(std::string message)
{
    return app_error(ErrorKind::Catalog, std::move(message));
}

AppError AppError::catalog(std::string code, std::string message)
{
    return app_error_with_code(ErrorKind::Catalog, std::move(code), std::move(message));
}

AppError AppError::download(std::string message)
{
    return app_error(ErrorKind::Download, std::move(message));
}

AppError AppError::download(std::string code, std::string message)
{
    return app_error_with_code(ErrorKind::Download, std::move(code), std::move(message));
}

AppError AppError::archive(std::string message)
{
    return app_error(ErrorKind::Archive, std::move(message));
}

AppError AppError::local(std::string message)
{
    return app_error(ErrorKind::Local, std::move(message));
}

AppError AppError::local(std::string code, std::string message)
{
    return app_error_with_code(ErrorKind::Local, std::move(code), std::move(message));
}

AppError AppError::from_io(IoError error)
{
    return app_error_from_io(std::move(error));
}

}  // namespace halvex
