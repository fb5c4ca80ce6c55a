#include "sign_in/token_response.hpp"

#include <nlohmann/json.hpp>

namespace halvex {
namespace {

// The pointer refers into the answer, so it holds only while the answer lives unchanged.
const nlohmann::json* member(const nlohmann::json& answer, const char* key)
{
    if (!answer.is_object()) return nullptr;
    auto it = answer.find(key);
    return it == answer.end() ? nullptr : &*it;
}

}  // namespace

std::optional<TokenResponse> parse_token_response(const nlohmann::json& answer)
{
    auto* token = member(answer, "access_token");
    // An empty token could never be sent as a bearer: no sign-in.
    if (!token || !token->is_string() || token->get_ref<const std::string&>().empty()) return std::nullopt;
    TokenResponse response;
    response.access_token = token->get<std::string>();
    // 3600 is taken; -1, 3600.5 or a quoted number leaves the field unset without failing the
    // parse.
    if (auto* expires = member(answer, "expires_in"); expires && expires->is_number_unsigned())
        response.expires_in = expires->get<std::uint64_t>();
    if (auto* device = member(answer, "device_id");
        device && device->is_string() && !device->get_ref<const std::string&>().empty())
        response.device_id = device->get<std::string>();
    return response;
}

std::string error_description_or(const nlohmann::json& answer, std::string_view fallback)
{
    auto* description = member(answer, "error_description");
    if (description && description->is_string() && !description->get_ref<const std::string&>().empty())
        return description->get<std::string>();
    return std::string(fallback);
}

std::optional<std::string> answer_error(const nlohmann::json& answer)
{
    auto* error = member(answer, "error");
    if (error && error->is_string() && !error->get_ref<const std::string&>().empty()) return error->get<std::string>();
    return std::nullopt;
}

}  // namespace halvex
