/*
 * Turns a journal value into a path, or refuses it with one fixed error.
 */
#include "files/transaction_path.hpp"

#include "platform/path_text.hpp"

#include <nlohmann/json.hpp>

namespace halvex {

Result<std::filesystem::path> checked_transaction_path(const nlohmann::json& value)
{
    auto refuse
        = [] { return std::unexpected(AppError::local("Invalid transaction path; recovery needs attention.")); };
    // Checked first, because get_ref throws on another type.
    if (!value.is_string()) return refuse();
    const auto& text = value.get_ref<const std::string&>();
    // An embedded NUL would cut the path short in system calls taking C strings.
    if (!platform::is_absolute_path(text) || text.find('\0') != std::string::npos) return refuse();
    return platform::path_from_utf8(text);
}

}  // namespace halvex
