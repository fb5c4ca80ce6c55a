#pragma once
// The root certificates the HTTP client trusts.

#include <string>
#include <string_view>

namespace halvex::http {

// The PEM bundle built into the program (generated at build time).
std::string_view builtin_trusted_roots();

// The built-in bundle plus the extra roots, if any.
std::string trusted_roots();

// Tests only: trusts these PEM roots as well, from now on in this process
// (an empty text trusts the built-in bundle alone again).
void set_extra_trusted_roots(std::string pem);

}  // namespace halvex::http
