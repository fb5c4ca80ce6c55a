/*
 * Builds a name beside the given path from its file name, a prefix and a time, then counts up
 * until lookups find it free. It is free only as of that check.
 */
#include "files/sibling_name.hpp"

#include "platform/fs.hpp"
#include "platform/path_text.hpp"
#include "platform/system.hpp"

#include <string>

namespace halvex {
namespace {

// A dangling link counts as taken: either lookup seeing the name is enough.
bool is_taken(const std::filesystem::path& p)
{
    return platform::metadata(p).has_value() || platform::link_metadata(p).has_value();
}

}  // namespace

std::filesystem::path unique_sibling_name_at(
    const std::filesystem::path& path, std::string_view prefix, std::uint64_t unix_seconds)
{
    std::string name = path.has_filename() ? platform::path_display(path.filename()) : std::string();
    std::string stem = name + "." + std::string(prefix) + "-" + std::to_string(unix_seconds);
    std::filesystem::path candidate = path;
    candidate.replace_filename(platform::path_from_utf8(stem));
    // The counter rises before use: for a.vst3, halvex-new and 1700 the tries are
    // a.vst3.halvex-new-1700, then a.vst3.halvex-new-1700-2.
    for (std::uint32_t counter = 1; is_taken(candidate);) {
        ++counter;
        candidate.replace_filename(platform::path_from_utf8(stem + "-" + std::to_string(counter)));
    }
    return candidate;
}

std::filesystem::path unique_sibling_name(const std::filesystem::path& path, std::string_view prefix)
{
    std::int64_t ms = platform::unix_time_ms();
    // A clock before 1970 counts as 0, since the cast would turn a negative time into a huge one.
    return unique_sibling_name_at(path, prefix, ms < 0 ? 0 : static_cast<std::uint64_t>(ms / 1000));
}

}  // namespace halvex
