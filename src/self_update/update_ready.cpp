/*
 * Keeps one environment value from start-up and echoes it once to standard output; capture must
 * run before the first announce.
 */
#include "self_update/update_ready.hpp"

#include "platform/process.hpp"
#include "platform/system.hpp"

#include <atomic>
#include <optional>
#include <string>

namespace halvex {

namespace {

// Written once by capture_update_ready before any thread exists, read only.
std::optional<std::string> captured_value;
std::atomic<bool> announced { false };

}  // namespace

void capture_update_ready()
{
    captured_value = platform::get_env(update_ready_variable);
    if (captured_value) (void)platform::unset_env(update_ready_variable);
}

void announce_update_ready()
{
    // The exchange lets one caller through even when threads race; without a captured value the
    // flag stays untouched.
    if (!captured_value || announced.exchange(true)) return;
    platform::write_standard_output(std::string(update_ready_line_prefix) + *captured_value + "\n");
}

}  // namespace halvex
