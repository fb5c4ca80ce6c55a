/*
 * Decides from names and declared sizes whether an archive may be extracted, and words the errors
 * of extraction. validate_entry_name splits one raw name into checked components;
 * validate_extraction_plan then takes the whole list and finds the clashes and totals that no
 * single entry shows. The plan check uses the components as they come and does not validate them
 * again, so the names must have passed first. Nothing here touches the disk or keeps state between
 * calls.
 */
#include "archive/entries.hpp"

#include "archive/unicode_tables.hpp"
#include "base/utf.hpp"
#include "text/lower_case.hpp"

#include <algorithm>
#include <charconv>
#include <limits>
#include <unordered_map>

namespace halvex {
namespace {

// Both limits count UTF-8 bytes, not characters.
constexpr std::size_t max_name_bytes = 1024;
constexpr std::size_t max_component_bytes = 255;

// Binary search in a table of ranges sorted by their first code point. upper_bound gives the first
// range that starts after c, so only the one before it can hold c. With ranges 10-20 and 30-40, 25
// is tested against 10-20 and fails.
bool is_escaped(char32_t c)
{
    const auto* first = unicode_tables::escaped;
    const auto* last = first + unicode_tables::escaped_count;
    const auto* it = std::upper_bound(first, last, c, [](char32_t v, const auto& r) { return v < r.first; });
    return it != first && c <= (it - 1)->last;
}

// Code points of valid text; a malformed byte reads as U+FFFD.
template <typename F> void for_each_code_point(std::string_view text, F&& f)
{
    // The loop has no step of its own: decode_utf8 advances i, and must do so for a malformed byte
    // too.
    for (std::size_t i = 0; i < text.size();) {
        auto cp = decode_utf8(text, i);
        f(cp.value_or(U'\uFFFD'));
    }
}

bool has_edge_white_space(std::string_view component)
{
    std::size_t i = 0;
    auto first = decode_utf8(component, i);
    if (first && is_white_space(*first)) return true;
    // The last code point starts at the last byte that is not a continuation.
    std::size_t start = component.size();
    // Continuation bytes have the form 10xxxxxx. For "a" and U+00A0 (bytes 61 C2 A0) start goes
    // from 3 to 2, and the extra step below puts it on C2, where decoding can begin.
    while (start > 0 && (static_cast<unsigned char>(component[start - 1]) & 0xC0) == 0x80)
        --start;
    if (start > 0) --start;
    auto last = decode_utf8(component, start);
    return last && is_white_space(*last);
}

bool is_ascii_letter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

std::string ascii_lower(std::string_view s)
{
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// The test for an empty component comes first because back() needs a character. A trailing dot or
// space is refused since Windows drops it, which would let "a." and "a" name the same file.
Result<void> check_component(std::string_view component, std::string_view name)
{
    // A colon would name an alternate data stream on NTFS.
    if (component.empty() || component == "." || component == ".." || component.size() > max_component_bytes
        || has_edge_white_space(component) || component.back() == '.' || component.find(':') != std::string_view::npos)
        return std::unexpected(
            archive_blocked_error(std::string("unsafe path component in ") + quoted_entry_name(name) + "."));
    if (is_windows_device_name(component))
        return std::unexpected(
            archive_blocked_error(std::string("reserved device name in ") + quoted_entry_name(name) + "."));
    return {};
}

// Joins the first `count` components in lower case, so names that differ only in case collide:
// "A", "B", "c.txt" with count 2 gives "a/b". A validated component holds no slash, so different
// paths cannot run together.
std::string plan_key(const std::vector<std::string>& components, std::size_t count)
{
    std::string key;
    for (std::size_t i = 0; i < count; ++i) {
        if (i) key += '/';
        key += unicode_lower(components[i]);
    }
    return key;
}

}  // namespace

bool is_windows_device_name(std::string_view component)
{
    // The system looks at the part before the first dot (or stream colon),
    // without trailing spaces, case-insensitively.
    std::string_view base = component.substr(0, component.find_first_of(".:"));
    while (!base.empty() && base.back() == ' ')
        base.remove_suffix(1);
    std::string lower = ascii_lower(base);
    if (lower == "con" || lower == "prn" || lower == "aux" || lower == "nul" || lower == "conin$" || lower == "conout$")
        return true;
    if (lower.size() < 4 || (lower.compare(0, 3, "com") != 0 && lower.compare(0, 3, "lpt") != 0)) return false;
    // Exactly one digit must follow: "com1" matches, while "com10" leaves "10" and is an ordinary
    // name. The superscripts take two bytes in UTF-8, so they are compared as strings.
    std::string_view digit = std::string_view(lower).substr(3);
    // Superscript one, two and three count as digits there.
    return (digit.size() == 1 && digit[0] >= '1' && digit[0] <= '9') || digit == "\u00b9" || digit == "\u00b2"
        || digit == "\u00b3";
}

std::string quoted_entry_name(std::string_view name)
{
    std::string out = "\"";
    for_each_code_point(name, [&](char32_t c) {
        switch (c) {
        case U'"':
            out += "\\\"";
            return;
        case U'\\':
            out += "\\\\";
            return;
        case U'\t':
            out += "\\t";
            return;
        case U'\r':
            out += "\\r";
            return;
        case U'\n':
            out += "\\n";
            return;
        case U'\0':
            out += "\\0";
            return;
        default:
            break;
        }
        if (is_escaped(c)) {
            char hex[16];
            auto end = std::to_chars(hex, hex + sizeof hex, static_cast<std::uint32_t>(c), 16).ptr;
            out += "\\u{";
            out.append(hex, end);
            out += '}';
        } else
            append_utf8(out, c);
    });
    out += '"';
    return out;
}

Result<std::vector<std::string>> validate_entry_name(std::string_view name, const ExtractionLimits& limits)
{
    // A backslash is refused because Windows takes it as a separator: "a\b" would be one component
    // here and two on disk.
    if (name.empty() || name.find('\0') != std::string_view::npos || name.find('\\') != std::string_view::npos
        || name.size() > max_name_bytes)
        return std::unexpected(
            archive_blocked_error(std::string("unsafe entry name ") + quoted_entry_name(name) + "."));
    // Without the cast, a signed char would make bytes from 0x80 up negative, and every non-ASCII
    // name would count as having controls.
    bool control = std::any_of(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20; });
    if ((name.size() >= 2 && is_ascii_letter(name[0]) && name[1] == ':') || name[0] == '/' || control)
        return std::unexpected(
            archive_blocked_error(std::string("absolute or control-character entry ") + quoted_entry_name(name) + "."));

    std::string_view rest = name;
    // Folder entries end in a slash, so "a/b/" gives "a" and "b". Only the end is trimmed: "a//b"
    // keeps an empty middle component, which check_component refuses. A name of slashes alone was
    // refused above.
    while (!rest.empty() && rest.back() == '/')
        rest.remove_suffix(1);
    std::vector<std::string> components;
    for (std::size_t start = 0;;) {
        std::size_t slash = rest.find('/', start);
        components.emplace_back(
            rest.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start));
        if (slash == std::string_view::npos) break;
        start = slash + 1;
    }
    if (components.size() > limits.max_depth)
        return std::unexpected(
            archive_blocked_error(std::string("entry ") + quoted_entry_name(name) + " is nested too deeply."));
    for (const auto& component : components)
        TRY(check_component(component, name));
    return components;
}

Result<void> validate_extraction_plan(const std::vector<PlannedEntry>& entries, const ExtractionLimits& limits)
{
    if (entries.size() > limits.max_entries) return std::unexpected(archive_blocked_error("too many entries."));

    // Maps the key of each full path to whether it is a folder; the second loop looks parents up
    // in it.
    std::unordered_map<std::string, bool> folders_by_key;
    std::uint64_t total = 0;
    for (const auto& entry : entries) {
        auto [it, inserted]
            = folders_by_key.emplace(plan_key(entry.components, entry.components.size()), entry.is_folder);
        if (!inserted)
            return std::unexpected(
                archive_blocked_error(std::string("duplicate entry ") + quoted_entry_name(entry.name) + "."));
        std::uint64_t max = std::numeric_limits<std::uint64_t>::max();
        // The sum stops at the largest value instead of wrapping round to a small one that would
        // pass the cap. If total is 5 below the maximum and the entry declares 10, then 10 > 5 and
        // total becomes the maximum.
        total = entry.declared_size > max - total ? max : total + entry.declared_size;
        if (entry.declared_size > limits.max_entry_bytes || total > limits.max_total_bytes)
            return std::unexpected(archive_blocked_error("declared size exceeds the safety cap."));
    }
    // A second pass, because a file "a" may be listed after "a/b". Only proper parents are looked
    // up, and a parent that the archive does not list is accepted.
    for (const auto& entry : entries) {
        for (std::size_t n = 1; n < entry.components.size(); ++n) {
            auto it = folders_by_key.find(plan_key(entry.components, n));
            if (it != folders_by_key.end() && !it->second)
                return std::unexpected(archive_blocked_error("a file is also used as a folder."));
        }
    }
    return {};
}

AppError archive_blocked_error(std::string_view text)
{
    return AppError::archive(std::string("Archive blocked: ").append(text));
}

AppError archive_damaged_error(std::string_view text)
{
    return AppError::archive(std::string("Archive is damaged: ").append(text));
}

// Keeps only the message of the I/O error; the two functions below hand the error itself to
// with_context.
AppError archive_damaged_error(const IoError& error)
{
    return archive_damaged_error(error.message);
}

AppError archive_write_error(const IoError& error)
{
    return AppError::with_context(ErrorKind::Archive, "Archive could not be written", error);
}

AppError zip_directory_error(const IoError& error)
{
    return AppError::with_context(ErrorKind::Archive, "Archive blocked: cannot inspect ZIP directory", error);
}

}  // namespace halvex
