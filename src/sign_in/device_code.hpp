#pragma once
// Sign-in with a device code: a short user code shown in the window, the
// website's verification page in the browser, and polling for the token.

#include "base/error.hpp"
#include "sign_in/cancel_token.hpp"
#include "sign_in/token_response.hpp"

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

namespace halvex {

struct DeviceCodePrompt {
    std::string device_code;
    std::string user_code;
    std::string verification_uri;
    std::string verification_uri_complete;
    std::uint64_t expires_in = 600;  // seconds
    std::uint64_t interval = 5;  // seconds, at least 5
};

// Shows the prompt to the user; the sign-in task supplies it.
class DeviceCodeNotifier {
public:
    virtual ~DeviceCodeNotifier() = default;
    virtual void show_device_code(const DeviceCodePrompt& prompt) = 0;
};

struct DeviceCodeRequest {
    std::string_view origin;
    std::string_view client_id;
    std::string_view scope;
};

Result<DeviceCodePrompt> request_device_code(const DeviceCodeRequest& request);
// The page to open: on the configured website, path "/", fragment
// "account/device" with an optional query of its own.
Result<std::string> check_verification_page(std::string_view page, std::string_view origin);
// The polling deadline for a code that lives expires_in seconds.
std::chrono::nanoseconds device_code_deadline(std::uint64_t expires_in);

// The polling for the token of one prompt.
struct DeviceTokenPoll {
    std::string_view origin;
    std::string_view client_id;
    std::string_view device_code;
    std::uint64_t interval = 5;  // seconds between attempts, the prompt's
    std::chrono::nanoseconds deadline {};  // from the first attempt
};

Result<TokenResponse> poll_device_token(const DeviceTokenPoll& poll, CancelToken& cancel);

}  // namespace halvex
