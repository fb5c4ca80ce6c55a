#pragma once
// The one PEM block of a text (RFC 7468 strict form, white space around it allowed).

#include "crypto/base64.hpp"

#include <expected>
#include <string>
#include <string_view>

namespace halvex::crypto {

// The decoded body of a block labelled `label`; the error describes the fault.
std::expected<Bytes, std::string> decode_pem(std::string_view text, std::string_view label);

} // namespace halvex::crypto
