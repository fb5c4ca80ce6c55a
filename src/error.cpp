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

}  // namespace halvex
