#include "files/transaction_path.hpp"

#include "platform/windows_path.hpp"
#include "text/utf.hpp"

#include <nlohmann/json.hpp>

namespace halvex {

Result<std::filesystem::path> checked_transaction_path(const nlohmann::json& value)
{
    auto refuse
        = [] { return std::unexpected(AppError::local("Invalid transaction path; recovery needs attention.")); };
    if (!value.is_string()) return refuse();
    const auto& text = value.get_ref<const std::string&>();
#ifdef _WIN32
    bool absolute = is_absolute_windows_path(text);
#else
    bool absolute = is_absolute_posix_path(text);
#endif
    if (!absolute || text.find('\0') != std::string::npos) return refuse();
    return path_from_utf8(text);
}

}  // namespace halvex
