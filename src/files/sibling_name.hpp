#pragma once
// Free names for the siblings of a plug-in bundle during a transaction:
// "{name}.{prefix}-{seconds}", then "{name}.{prefix}-{seconds}-{n}" from 2 on.

#include <cstdint>
#include <filesystem>
#include <string_view>

namespace halvex {

inline constexpr std::string_view new_prefix = "halvex-new";
inline constexpr std::string_view backup_prefix = "halvex-backup";
inline constexpr std::string_view delete_prefix = "halvex-delete";

// Nothing is created; the caller creates or moves into the name.
std::filesystem::path unique_sibling_name(const std::filesystem::path& path, std::string_view prefix);
// The same with the time given, in whole Unix seconds.
std::filesystem::path unique_sibling_name_at(
    const std::filesystem::path& path, std::string_view prefix, std::uint64_t unix_seconds);

}  // namespace halvex
