// The few socket calls that differ between BSD sockets and Winsock, under the one TcpSocket in
// tcp_socket.cpp. Sockets are non-blocking; a socket is held as the OS's number.
#pragma once

#include "link/serial_timing.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <system_error>

struct addrinfo;

namespace tcp_os {

extern const std::intptr_t kNoSocket;

struct AddressListDeleter {
    void operator()(addrinfo* list) const;
};
using AddressList = std::unique_ptr<addrinfo, AddressListDeleter>;

// The addresses of host and service for a stream connection, looked up within deadline; none,
// with error set to the reason, when the lookup failed or took too long.
std::optional<AddressList> Resolve(const std::string& host, const std::string& service,
                                   SerialClock::time_point deadline, std::error_code& error);
const addrinfo* NextAddress(const addrinfo& address);

// One attempt on one address: a connected socket that sends at once (no Nagle delay), or
// kNoSocket with error set.
std::intptr_t ConnectTo(const addrinfo& address, SerialDeadline deadline, std::error_code& error);
void CloseSocket(std::intptr_t socket);

enum class Readiness { Ready, Failed, TimedOut };
// Waits until the socket can be written (forWrite) or read, or has an error to report.
Readiness WaitFor(std::intptr_t socket, bool forWrite, SerialDeadline deadline);

// One send or receive call: bytes moved, or why none were.
enum class Transfer { Moved, Interrupted, WouldBlock, Closed };
struct TransferResult {
    Transfer transfer = Transfer::Closed;
    std::size_t count = 0;
};
TransferResult SendSome(std::intptr_t socket, const std::uint8_t* data, std::size_t count);
// A receive of nothing on a readable socket is the peer's end: Closed.
TransferResult ReceiveSome(std::intptr_t socket, std::uint8_t* buffer, std::size_t capacity);

} // namespace tcp_os
