#pragma once
// The one PEM block of a text (RFC 7468 strict form, white space around it allowed).

#include "base/io_error.hpp"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace halvex::crypto {

using Bytes = std::vector<std::uint8_t>;

// The decoded body of a block labelled `label`; the error describes the fault.
IoResult<Bytes> decode_pem(std::string_view text, std::string_view label);

}  // namespace halvex::crypto
