#pragma once
// A saved sign-in store in memory, for the logic tests: entries in a map,
// every operation logged, and writes or deletes of chosen entries failing.

#include "services/saved_sign_in_store.hpp"

#include <map>
#include <set>
#include <string>
#include <vector>

namespace halvex::test {

class MemoryStore final : public SavedSignInStore {
public:
    std::map<std::string, std::string, std::less<>> entries;
    std::set<std::string, std::less<>> failing_writes;
    std::set<std::string, std::less<>> failing_deletes;
    std::vector<std::string> log;  // "write NAME", "delete NAME"

    std::optional<std::string> storage_notice() const override { return std::nullopt; }
    Result<void> write_entry(std::string_view entry, std::string_view text) override
    {
        log.push_back("write " + std::string(entry));
        if (failing_writes.contains(entry))
            return std::unexpected(AppError::sign_in("Could not store the token in the system keyring: injected"));
        entries[std::string(entry)] = std::string(text);
        return {};
    }
    std::optional<std::string> read_entry(std::string_view entry) override
    {
        auto it = entries.find(entry);
        if (it == entries.end()) return std::nullopt;
        return it->second;
    }
    Result<void> delete_entry(std::string_view entry) override
    {
        log.push_back("delete " + std::string(entry));
        if (failing_deletes.contains(entry))
            return std::unexpected(AppError::sign_in(
                "Could not remove the saved sign-in from the system keyring: injected " + std::string(entry)));
        entries.erase(std::string(entry));
        return {};
    }
};

}  // namespace halvex::test
