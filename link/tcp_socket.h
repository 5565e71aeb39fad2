// A TCP connection to a serial server, with a deadline on every wait. One implementation per
// OS (BSD sockets, Winsock).
#pragma once

#include "link/byte_stream.h"
#include "link/serial_api.h"
#include "link/serial_timing.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <system_error>

class TcpSocket final : public ByteStream {
  public:
    // Resolves host (a name or a numeric IPv4 or IPv6 address) and tries its addresses in turn
    // until one accepts, all within timeout. The socket sends at once (no Nagle delay): the
    // link writes small frames and waits for their answers. On failure sets error: a
    // RemotePortError where one fits, the OS's reason otherwise.
    static std::optional<TcpSocket> Connect(const std::string& host, const std::string& service,
                                            std::chrono::milliseconds timeout,
                                            std::error_code& error);

    TcpSocket(TcpSocket&& other) noexcept;
    TcpSocket& operator=(TcpSocket&& other) noexcept;
    TcpSocket(const TcpSocket&) = delete;
    TcpSocket& operator=(const TcpSocket&) = delete;
    ~TcpSocket() override;

    // The OS's number for the socket. It is unique among the process's open descriptors and
    // handles, so it serves as the port handle.
    PortHandle Handle() const { return m_socket; }

    SocketSend Send(const std::uint8_t* data, std::size_t count, SerialDeadline deadline) override;
    SocketReceive Receive(std::uint8_t* buffer, std::size_t capacity,
                          SerialDeadline deadline) override;
    // Waits until the socket can be written (forWrite) or read, or has an error to report; false
    // when the deadline passed first. For a protocol above that reads and writes by itself.
    bool WaitReady(bool forWrite, SerialDeadline deadline) const;

  private:
    explicit TcpSocket(std::intptr_t socket) : m_socket(socket) {}

    std::intptr_t m_socket;
};
