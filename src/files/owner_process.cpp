#include "files/owner_process.hpp"

#include "platform/system.hpp"

#include <charconv>

namespace halvex {

std::optional<std::uint32_t> owner_process_id(std::string_view field)
{
    // from_chars takes digits only for an unsigned type: no sign, no space.
    std::uint32_t id = 0;
    auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), id);
    if (error != std::errc {} || end != field.data() + field.size() || id == 0) return std::nullopt;
    return id;
}

bool owned_by_another_running_process(std::uint32_t owner)
{
    return owner != platform::process_id() && platform::process_running(owner);
}

}  // namespace halvex
