#pragma once
// One system handle (a file descriptor, a Windows HANDLE or SOCKET), kept as
// an integer and owned by one value: moved, never copied, closed once when
// the value goes. Each kind of handle names its own close call.

#include <cstdint>
#include <utility>

namespace halvex::platform {

// No handle: -1, which is also what INVALID_HANDLE_VALUE and INVALID_SOCKET
// come to as an integer.
inline constexpr std::intptr_t no_handle = -1;

template <typename Close> class OwnedHandle {
public:
    OwnedHandle() = default;
    explicit OwnedHandle(std::intptr_t handle)
        : handle_(handle)
    {
    }
    OwnedHandle(OwnedHandle&& other) noexcept
        : handle_(std::exchange(other.handle_, no_handle))
    {
    }
    OwnedHandle& operator=(OwnedHandle&& other) noexcept
    {
        if (this != &other) {
            close();
            handle_ = std::exchange(other.handle_, no_handle);
        }
        return *this;
    }
    OwnedHandle(const OwnedHandle&) = delete;
    OwnedHandle& operator=(const OwnedHandle&) = delete;
    ~OwnedHandle() { close(); }

    void close() noexcept
    {
        if (handle_ != no_handle) Close {}(std::exchange(handle_, no_handle));
    }
    bool is_open() const { return handle_ != no_handle; }
    std::intptr_t native() const { return handle_; }

private:
    std::intptr_t handle_ = no_handle;
};

// The close calls; each system's folder defines them.
struct CloseFileHandle {
    void operator()(std::intptr_t handle) const noexcept;
};
struct CloseSocketHandle {
    void operator()(std::intptr_t handle) const noexcept;
};

using FileHandle = OwnedHandle<CloseFileHandle>;
using SocketHandle = OwnedHandle<CloseSocketHandle>;

}  // namespace halvex::platform
