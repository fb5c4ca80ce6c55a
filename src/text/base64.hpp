#pragma once
// Base64 of RFC 4648: the standard alphabet with padding, and the URL-safe
// alphabet without padding; both decoded strictly.

#include "base/io_error.hpp"

#include <string>
#include <string_view>

namespace halvex {

std::string base64_encode(std::string_view bytes);
// Refuses symbols outside the alphabet, missing or extra padding, and a last
// symbol with bits set that the encoding would have left zero. The error (kind
// InvalidData) describes the fault.
IoResult<std::string> base64_decode_strict(std::string_view text);
// URL-safe alphabet, no padding at all; the same strictness otherwise.
IoResult<std::string> base64url_decode_unpadded(std::string_view text);
std::string base64url_encode_unpadded(std::string_view bytes);

}  // namespace halvex
