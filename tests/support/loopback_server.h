// The serial server's side of a TCP connection on 127.0.0.1, played by a test: it listens on a
// free port, takes one client and sends and receives raw bytes.
#pragma once

#include "support/bytes.h"

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class LoopbackServer {
  public:
    // backlog 0 with one client left waiting makes every further connect hang.
    explicit LoopbackServer(int backlog = 4);
    ~LoopbackServer();
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    // "rfc2217://127.0.0.1:PORT" for scheme "rfc2217://".
    std::string PortName(std::string_view scheme) const;
    // Waits for the client; false if none came within timeout.
    bool Accept(std::chrono::milliseconds timeout = std::chrono::seconds(5));
    void Send(const Bytes& bytes);
    // What the client sent: up to maxCount bytes, ending once nothing more arrives for quiet.
    Bytes Receive(std::size_t maxCount,
                  std::chrono::milliseconds quiet = std::chrono::milliseconds(100));
    // Drops the connection, as a server that stops would.
    void CloseClient();
    // Connects a client of the test's own that is never accepted, to fill the backlog.
    void ConnectIdleClient();

  private:
    int m_listener = -1;
    int m_client = -1;
    int m_idleClient = -1;
    std::uint16_t m_port = 0;
};

// A port on 127.0.0.1 where nothing listens: taken from the system and given back at once.
std::uint16_t UnusedLoopbackPort();
