#pragma once
// The token answer all three sign-in ways share, and the small readers of
// the website's error answers.

#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace halvex {

struct TokenResponse {
    std::optional<std::uint64_t> expires_in;  // seconds
    std::string access_token;  // never empty
    std::optional<std::string> device_id;  // never empty
};

// Whatever the HTTP status: an object with a non-empty access_token string.
std::optional<TokenResponse> parse_token_response(const nlohmann::json& answer);

// The answer's error_description when it is a non-empty string.
std::string error_description_or(const nlohmann::json& answer, std::string_view fallback);
// The answer's error when it is a non-empty string.
std::optional<std::string> answer_error(const nlohmann::json& answer);

}  // namespace halvex
