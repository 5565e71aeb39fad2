// A serial server for tests and the benchmark: Debian's ser2net on 127.0.0.1, serving one
// pseudo-terminal as an RFC 2217 or a raw TCP port on a free port, in the foreground, stopped by
// its process id.
#pragma once

#include "link/remote_port_address.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <sys/types.h>

// The server's side of TLS: its certificate and key, and with an authdir the demand for a client
// certificate that authdir/USER/allowed_certs holds (USER: the certificate's common name).
struct Ser2netTls {
    std::filesystem::path cert;
    std::filesystem::path key;
    std::filesystem::path authDir; // empty: no client certificate asked for
};

class Ser2netServer {
  public:
    static bool Installed();

    // Starts the server and waits until it listens; throws std::runtime_error (with its log)
    // when it does not come up.
    // With tls, the kind's protocol runs inside TLS (ser2net's ssl accepter).
    Ser2netServer(RemotePortKind kind, const std::string& devicePath,
                  const std::optional<Ser2netTls>& tls = std::nullopt);
    ~Ser2netServer();
    Ser2netServer(const Ser2netServer&) = delete;
    Ser2netServer& operator=(const Ser2netServer&) = delete;

    // rfc2217://127.0.0.1:PORT or socket://127.0.0.1:PORT, with +tls after the scheme's name
    // for a TLS server.
    const std::string& PortName() const { return m_portName; }
    // Ends the server at once, as if it were switched off; its connections drop.
    void Stop();

  private:
    std::filesystem::path m_directory;
    std::string m_portName;
    pid_t m_pid = -1;
};
