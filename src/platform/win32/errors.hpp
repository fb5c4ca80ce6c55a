#pragma once
#include "base/io_error.hpp"

#include <windows.h>

#include <string>

namespace halvex::platform::win32 {

IoError error_from(DWORD code);
IoError last_error();
// The same error told as "Windows error N", the words of the data folder's
// messages.
IoError numbered_error(DWORD code);

// UTF-8 <-> the wide strings of the W calls.
std::wstring to_wide(std::string_view text);
std::string from_wide(std::wstring_view text);  // lossy

}  // namespace halvex::platform::win32
