/*
 * Saves each variable's old value before changing it and puts it back in the destructor; nullopt
 * stands for an unset variable both ways.
 */
#pragma once
// Sets or clears environment variables for a test's life.

#include "platform/system.hpp"

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace halvex::test {

class EnvOverride {
public:
    EnvOverride() = default;
    EnvOverride(const EnvOverride&) = delete;
    EnvOverride& operator=(const EnvOverride&) = delete;
    void set(const char* name, std::optional<std::string> value)
    {
        saved_.emplace_back(name, platform::get_env(name));
        value ? platform::set_env(name, *value) : platform::unset_env(name);
    }
    ~EnvOverride()
    {
        // Newest first, so a name set twice ends at its oldest value: after 1, 2, 3 it goes back
        // to 2, then 1.
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it)
            it->second ? platform::set_env(it->first, *it->second) : platform::unset_env(it->first);
    }

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

}  // namespace halvex::test
