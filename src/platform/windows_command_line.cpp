/*
 * Builds a command line by checking all the text first, then joining the quoted program and
 * arguments.
 */
#include "platform/windows_command_line.hpp"

namespace halvex {

std::string quote_windows_argument(std::string_view arg)
{
    if (!arg.empty() && arg.find_first_of(" \t\n\v\"") == std::string_view::npos) return std::string(arg);
    std::string out = "\"";
    std::size_t backslashes = 0;
    for (char c : arg) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        // Backslashes count as escapes only in front of a quote.
        out.append(c == '"' ? backslashes * 2 + 1 : backslashes, '\\');
        // The run has been written, so counting starts again for the next one.
        backslashes = 0;
        out += c;
    }
    out.append(backslashes * 2, '\\');
    return out + "\"";
}

std::optional<std::string> windows_command_line(std::string_view program, std::span<const std::string> args)
{
    // The explicit length 2 keeps the NUL in the search set; a plain literal would end before it.
    if (program.find_first_of(std::string_view("\"\0", 2)) != std::string_view::npos) return std::nullopt;
    for (const auto& arg : args)
        if (arg.find('\0') != std::string::npos) return std::nullopt;
    std::string line = "\"" + std::string(program) + "\"";
    for (const auto& arg : args)
        line += " " + quote_windows_argument(arg);
    return line;
}

}  // namespace halvex
