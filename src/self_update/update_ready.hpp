#pragma once
// The update-ready handshake: whoever started this Manager with
// HALVEX_MANAGER_UPDATE_READY set learns, through one line on standard
// output, that it is up.

#include <string_view>

namespace halvex {

inline constexpr std::string_view update_ready_variable = "HALVEX_MANAGER_UPDATE_READY";
inline constexpr std::string_view update_ready_line_prefix = "HALVEX_MANAGER_READY:";

// Reads the variable and, when it holds valid Unicode, keeps its value and
// removes it from the environment (an invalid value stays and is ignored).
// Call first in main, before any other thread exists: changing the
// environment races with every thread that reads it.
void capture_update_ready();

// Writes "HALVEX_MANAGER_READY:{value}" and a line feed the first time it is
// called after a capture that kept a value; nothing otherwise. Any thread,
// every frame; it never touches the environment.
void announce_update_ready();

}  // namespace halvex
