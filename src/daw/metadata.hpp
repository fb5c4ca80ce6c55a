#pragma once
// Names and versions read from the small files that describe a program:
// desktop entries and application bundles.

#include "daw/parse.hpp"

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace halvex {

struct HostInstall {
    std::string name;
    std::optional<HostVersion> version;

    bool operator==(const HostInstall&) const = default;
};

inline constexpr std::size_t desktop_file_cap = 262'144;
inline constexpr std::size_t plist_cap = 1'048'576;
inline constexpr std::size_t desktop_line_cap = 256;

// A regular file's bytes, when it has at most `cap` of them.
std::optional<std::string> read_file_capped(const std::filesystem::path& path, std::size_t cap);
// The same as UTF-8 text, invalid sequences replaced.
std::optional<std::string> read_text_capped(const std::filesystem::path& path, std::size_t cap);

// Candidate names of a ".desktop" file: its Name and its program's file name.
std::vector<HostInstall> desktop_entry_candidates(const std::filesystem::path& path);
// Candidate names of an ".app" entry (a bundle folder, or a file).
std::vector<HostInstall> app_bundle_candidates(const std::filesystem::path& path, std::string_view name);

}  // namespace halvex
