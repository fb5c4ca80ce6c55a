#pragma once
// The rules every archive entry passes: safe names, the whole-plan checks
// before anything is written, and the error values of extraction.

#include "base/error.hpp"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace halvex {

// The fixed caps of one extraction.
struct ExtractionLimits {
    std::uint64_t max_entries = 5000;
    std::uint64_t max_entry_bytes = 1ull << 30;
    std::uint64_t max_total_bytes = 4ull << 30;
    std::uint64_t max_ratio = 200;
    std::uint64_t max_depth = 16;
};

// One member accepted by the scan of an archive, in archive order.
struct PlannedEntry {
    std::string name;  // as the archive gives it; shown in messages
    std::vector<std::string> components;
    std::uint64_t declared_size = 0;
    std::uint64_t archive_index = 0;
    bool is_folder = false;
};

Result<std::vector<std::string>> validate_entry_name(std::string_view name, const ExtractionLimits& limits);
Result<void> validate_extraction_plan(const std::vector<PlannedEntry>& entries, const ExtractionLimits& limits);

// One path component names a Windows device in any form the system opens as
// the device: "con", "NUL.txt", "com1 .log", "lpt\u00b9", "conin$".
bool is_windows_device_name(std::string_view component);

// The name in double quotes, with quotes, backslashes, controls, unprintable
// characters and combining marks escaped.
std::string quoted_entry_name(std::string_view name);

// "Archive blocked: {}": a safety rule refused the archive.
AppError archive_blocked_error(std::string_view text);
// "Archive is damaged: {}": the file or its reader failed.
AppError archive_damaged_error(std::string_view text);
AppError archive_damaged_error(const IoError& error);
// "Archive could not be written: {}".
AppError archive_write_error(const IoError& error);
// "Archive blocked: cannot inspect ZIP directory: {}".
AppError zip_directory_error(const IoError& error);

}  // namespace halvex
