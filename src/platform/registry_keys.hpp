#pragma once
// Reading keys of the system registry, shaped by what host detection needs:
// enumerate subkeys by index, open a subkey, query a value's type and bytes.
// POSIX has no registry: opening a key there always yields nothing.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace halvex::platform {

enum class RegistryRoot { LocalMachine, CurrentUser };
enum class RegistryView { Default, Bits32 };

enum class SubkeyStatus { Ok, NoMoreItems, Failed };
enum class RegistryValueType { String, ExpandString, Other };

struct ValueQuery {
    bool ok = false;
    RegistryValueType type = RegistryValueType::Other;
    std::uint32_t size = 0;  // bytes
};

class RegistryKey {
public:
    virtual ~RegistryKey() = default;
    // The subkey name at an index into a buffer of `capacity` UTF-16 units
    // (terminator included); a longer name fails.
    virtual SubkeyStatus subkey_name(std::uint32_t index, std::size_t capacity, std::u16string& name) = 0;
    // Null when the subkey cannot be opened for reading.
    virtual std::unique_ptr<RegistryKey> open_subkey(const std::u16string& name) = 0;
    // With an empty buffer: the type and size only. Otherwise the bytes are
    // read into the buffer, and `size` says how many were written.
    virtual ValueQuery query_value(const std::u16string& name, std::span<std::byte> buffer) = 0;
};

std::unique_ptr<RegistryKey> open_registry_key(RegistryRoot root, RegistryView view, std::u16string_view path);

}  // namespace halvex::platform
