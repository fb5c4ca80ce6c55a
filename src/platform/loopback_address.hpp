#pragma once
// The IPv4 loopback address at a port, for the two socket backends: BSD
// sockets and Windows Sockets spell it with the same type and byte-order
// helpers, only from different headers.

#ifdef _WIN32
#include <winsock2.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#endif

#include <cstdint>

namespace halvex::platform {

inline sockaddr_in loopback_address(std::uint16_t port)
{
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

}  // namespace halvex::platform
