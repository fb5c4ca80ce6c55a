#pragma once
// Reading JSON text without exceptions. Records, journals, keyring entries and
// the website's answers are all outside input, so every reader comes here.

#include "base/io_error.hpp"

#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>

namespace halvex {

// One JSON document with nothing but whitespace around it. On failure the
// error (kind InvalidData) is the reader's description of the fault, such as "parse error at line
// 1, column 3: syntax error while parsing ...", without nlohmann's tag.
IoResult<nlohmann::json> parse_json(std::string_view text);

}  // namespace halvex
