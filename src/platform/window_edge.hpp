#pragma once
// The edge or corner a window is resized by: our own title bar finds it under
// the pointer, the native window follows it.

#include <cstdint>

namespace halvex::platform {

enum class WindowEdge : std::uint8_t { North, South, East, West, NorthEast, SouthEast, NorthWest, SouthWest };

}  // namespace halvex::platform
