// Win32 registry reading, read access only, in the view asked for.

#include "platform/registry_keys.hpp"

#include <windows.h>

namespace halvex::platform {
namespace {

// Valid only while s lives and is unchanged.
const wchar_t* w(const std::u16string& s)
{
    return reinterpret_cast<const wchar_t*>(s.c_str());
}

// Owns its HKEY and closes it on destruction. view_ is kept so that subkeys are opened in the same
// registry view as their parent.
class Win32Key final : public RegistryKey {
public:
    Win32Key(HKEY key, REGSAM view)
        : key_(key)
        , view_(view)
    {
    }
    ~Win32Key() override { RegCloseKey(key_); }

    // capacity is in UTF-16 units and includes the terminator, so 256 fits a name of up to 255.
    // name is changed only when the status is Ok.
    SubkeyStatus subkey_name(std::uint32_t index, std::size_t capacity, std::u16string& name) override
    {
        std::u16string buffer(capacity, u'\0');
        DWORD length = static_cast<DWORD>(capacity);
        LONG rc = RegEnumKeyExW(
            key_, index, reinterpret_cast<wchar_t*>(buffer.data()), &length, nullptr, nullptr, nullptr, nullptr);
        if (rc == ERROR_NO_MORE_ITEMS) return SubkeyStatus::NoMoreItems;
        // A buffer that is too small also ends here as Failed. On success length leaves out the
        // terminator.
        if (rc != ERROR_SUCCESS || length >= capacity) return SubkeyStatus::Failed;
        buffer.resize(length);
        name = std::move(buffer);
        return SubkeyStatus::Ok;
    }

    // Null stands for any failure, a missing key and a denied one alike.
    std::unique_ptr<RegistryKey> open_subkey(const std::u16string& name) override
    {
        HKEY sub = nullptr;
        if (RegOpenKeyExW(key_, w(name), 0, KEY_READ | view_, &sub) != ERROR_SUCCESS) return nullptr;
        return std::make_unique<Win32Key>(sub, view_);
    }

    // Sizes are in bytes. An empty buffer turns the call into a size query: ok is true and size
    // tells what the data needs. When a non-empty buffer is too small, ok is false but size still
    // holds the needed bytes.
    ValueQuery query_value(const std::u16string& name, std::span<std::byte> buffer) override
    {
        DWORD type = 0;
        DWORD size = static_cast<DWORD>(buffer.size());
        LONG rc = RegQueryValueExW(
            key_, w(name), nullptr, &type, buffer.empty() ? nullptr : reinterpret_cast<BYTE*>(buffer.data()), &size);
        ValueQuery q;
        q.ok = rc == ERROR_SUCCESS;
        // The data is returned as stored, so a string may lack its terminating null.
        q.type = type == REG_SZ     ? RegistryValueType::String
            : type == REG_EXPAND_SZ ? RegistryValueType::ExpandString
                                    : RegistryValueType::Other;
        q.size = size;
        return q;
    }

private:
    HKEY key_;
    REGSAM view_;
};

}  // namespace

std::unique_ptr<RegistryKey> open_registry_key(RegistryRoot root, RegistryView view, std::u16string_view path)
{
    HKEY base = root == RegistryRoot::LocalMachine ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;
    // Other views add no flag and get the process's default one.
    REGSAM flag = view == RegistryView::Bits32 ? KEY_WOW64_32KEY : 0;
    // The view need not be null-terminated, so it is copied for the call.
    std::u16string p(path);
    HKEY key = nullptr;
    if (RegOpenKeyExW(base, w(p), 0, KEY_READ | flag, &key) != ERROR_SUCCESS) return nullptr;
    return std::make_unique<Win32Key>(key, flag);
}

}  // namespace halvex::platform
