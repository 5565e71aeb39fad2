// A TCP connection to a serial server, with a deadline on every wait. One implementation per
// OS (BSD sockets, Winsock).
#pragma once

#include "link/serial_api.h"
#include "link/serial_timing.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <system_error>

struct SocketReceive {
    std::size_t count = 0;
    bool closed = false; // the peer ended the connection, or it broke
};

struct SocketSend {
    std::size_t count = 0;
    bool closed = false; // the connection is gone: reset, or ended by the peer
};

class TcpSocket {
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
    ~TcpSocket();

    // The OS's number for the socket. It is unique among the process's open descriptors and
    // handles, so it serves as the port handle.
    PortHandle Handle() const { return m_socket; }

    // Sends count bytes unless the deadline passes or the connection fails first; returns the
    // count sent, and whether the connection is gone.
    SocketSend Send(const std::uint8_t* data, std::size_t count, SerialDeadline deadline);
    // Waits until bytes are there (then takes up to capacity of them), the deadline passes or
    // the connection ends. A deadline of now only takes what has arrived.
    SocketReceive Receive(std::uint8_t* buffer, std::size_t capacity, SerialDeadline deadline);

  private:
    explicit TcpSocket(std::intptr_t socket) : m_socket(socket) {}

    std::intptr_t m_socket;
};
