#pragma once
// Files that a copy of the program works on without the mutation lock (its
// partial downloads, its stage folders, its own names in the download cache)
// carry its process id in their names, so that another copy can tell them
// from what a process that ended left behind.

#include <cstdint>
#include <optional>
#include <string_view>

namespace halvex {

// The process id written as a decimal field of such a name; nullopt for
// anything else (empty, a sign, another character, 0, beyond 32 bits).
std::optional<std::uint32_t> owner_process_id(std::string_view field);

// Whether a file named with that id belongs to another process that runs
// now. This process's own id never counts: at its start a file with its id
// is the leftover of an earlier process that had the same id, and later the
// files of its own downloads are its own to look after. An id that a new
// process has taken over keeps a leftover until that process ends too.
bool owned_by_another_running_process(std::uint32_t owner);

}  // namespace halvex
