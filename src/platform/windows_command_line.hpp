#pragma once
// The Windows command line of a new process as pure functions over text, so
// that both targets test the quoting.

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace halvex {

// One argument written so that the C runtime's parser reads it back
// unchanged: in quotes when it is empty or holds a space, tab or quote, with
// the backslashes in front of a quote (or of the closing quote) doubled.
std::string quote_windows_argument(std::string_view arg);

// The program path in quotes, then each argument after one space. The parser
// reads the program word without escapes, so a path holding a quote (which
// Windows never allows in a name) cannot be written: nullopt, as for any text
// holding a NUL, which would cut the line short.
std::optional<std::string> windows_command_line(std::string_view program, std::span<const std::string> args);

}  // namespace halvex
