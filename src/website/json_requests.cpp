#include "website/json_requests.hpp"

#include "text/json.hpp"
#include "website/website_origin.hpp"

namespace halvex {

using namespace std::chrono_literals;

Result<JsonReply> post_json(
    std::string_view origin, std::string_view path, const nlohmann::json& value, TimeLimit limit)
{
    std::string url = std::string(origin) + std::string(path);
    TRY(check_website_origin(url));
    // nlohmann objects keep their keys sorted; compact, never throwing.
    std::string body = value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    http::Request request { "POST", url, { { "Content-Type", "application/json" }, { "Accept", "application/json" } },
        std::move(body), limit };
    ApiResponse response = TRY(check_response(http::send(request)));
    std::string text = TRY(read_body_capped(response.body, json_reply_cap));
    // An answer that is not JSON counts as the website's generic failure.
    auto parsed = parse_json(text);
    if (!parsed) return JsonReply { response.status, nlohmann::json { { "error", "http_error" } } };
    return JsonReply { response.status, std::move(*parsed) };
}

Result<JsonReply> post_auth_json(std::string_view origin, std::string_view path, const nlohmann::json& value)
{
    auto reply = post_json(origin, path, value, 20s);
    if (!reply && reply.error().kind == ErrorKind::Redirect)
        return std::unexpected(AppError::sign_in("redirect_refused", reply.error().message));
    return reply;
}

}  // namespace halvex
