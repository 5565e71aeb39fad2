// A connection that carries the bytes of a remote port: a TCP socket, or TLS on one. The kind's
// link (Telnet COM-PORT-OPTION or raw) does its protocol on whichever it is given.
#pragma once

#include "link/serial_timing.h"

#include <cstddef>
#include <cstdint>
#include <system_error>

struct SocketReceive {
    std::size_t count = 0;
    bool closed = false; // the peer ended the connection, or it broke
};

struct SocketSend {
    std::size_t count = 0;
    bool closed = false; // the connection is gone: reset, or ended by the peer
};

class ByteStream {
  public:
    virtual ~ByteStream() = default;
    // Sends count bytes unless the deadline passes or the connection fails first; returns the
    // count sent, and whether the connection is gone.
    virtual SocketSend Send(const std::uint8_t* data, std::size_t count,
                            SerialDeadline deadline) = 0;
    // Waits until bytes are there (then takes up to capacity of them), the deadline passes or
    // the connection ends. A deadline of now only takes what has arrived.
    virtual SocketReceive Receive(std::uint8_t* buffer, std::size_t capacity,
                                  SerialDeadline deadline) = 0;
    // Why the connection ended when the stream knows more than that it did (a TLS alert);
    // empty otherwise.
    virtual std::error_code EndReason() const { return {}; }
};
