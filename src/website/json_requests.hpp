#pragma once
// Posting JSON to the website and reading its JSON answer, over the request
// helpers. The answer is a parsed document held by value, so this header
// brings the whole parser: it is for the code that reads those answers.

#include "base/error.hpp"
#include "website/website_requests.hpp"

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string_view>

namespace halvex {

struct JsonReply {
    std::uint16_t status = 0;
    nlohmann::json value;  // the body, or {"error": "http_error"} when it is not JSON
};

Result<JsonReply> post_json(
    std::string_view origin, std::string_view path, const nlohmann::json& value, TimeLimit limit);
// post_json with 20 s; a refused redirect becomes a sign-in error "redirect_refused".
Result<JsonReply> post_auth_json(std::string_view origin, std::string_view path, const nlohmann::json& value);

}  // namespace halvex
