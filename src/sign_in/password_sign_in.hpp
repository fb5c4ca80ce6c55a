#pragma once
// Password (and one-time code) sign-in, and sign-out.

#include "base/error.hpp"
#include "services/services.hpp"
#include "sign_in/token_response.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace halvex {

// The three texts of the sign-in form, for the website of the configuration.
struct PasswordSignInRequest {
    std::string_view origin;
    std::string_view client_id;
    std::string_view identifier;
    std::string_view password;
    std::string_view one_time_code;  // blank when none was asked for
};

Result<TokenResponse> sign_in_with_password(const PasswordSignInRequest& request);
// Revokes the saved token on the website and always forgets it here. None
// when all went well, else the text for the user.
std::optional<std::string> sign_out(const Services& services);

}  // namespace halvex
