/*
 * Declares how POSIX error numbers become the platform layer's IoError.
 */
#pragma once
#include "base/io_error.hpp"

namespace halvex::platform::posix {

IoError error_from(int errnum);
IoError last_error();

}  // namespace halvex::platform::posix
