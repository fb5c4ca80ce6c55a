#pragma once
// The request helpers every exchange with the website goes through: origin
// rule first, a fresh client with the caller's time limit, no redirects, and
// HTTP error statuses handed back as values.

#include "base/error.hpp"
#include "http/client.hpp"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace halvex {

using TimeLimit = std::chrono::nanoseconds;

// An answer that passed check_response; its body not yet read.
struct ApiResponse {
    std::uint16_t status = 0;
    http::Body body;
};

inline constexpr std::size_t json_reply_cap = 1048576;

Result<ApiResponse> http_get(std::string_view url, std::optional<std::string_view> access_token, TimeLimit limit);

// A download's limits: connecting within `connect`, then never `stall` long
// without a byte of the body, and the whole request, head and trailers
// included, within `whole` (zero: as long as the body keeps coming).
struct StallLimit {
    TimeLimit connect {};
    TimeLimit stall {};
    TimeLimit whole {};
};
Result<ApiResponse> http_get(std::string_view url, std::optional<std::string_view> access_token, StallLimit limit);
// POST with an empty body and the token; the status (5 s, body dropped).
Result<std::uint16_t> post_with_bearer(std::string_view origin, std::string_view path, std::string_view access_token);

Result<ApiResponse> check_response(IoResult<http::Response> outcome);
// The whole body, which must stay shorter than the cap.
Result<std::string> read_body_capped(http::Body& body, std::size_t cap);

}  // namespace halvex
