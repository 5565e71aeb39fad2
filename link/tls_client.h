// TLS under a remote port (rfc2217+tls://, socket+tls://), one implementation per OS (OpenSSL,
// Schannel). The server is verified as a browser verifies one: its chain against the trust
// store, its certificate against the port's host name or address. There is no way to skip this.
#pragma once

#include "link/byte_stream.h"
#include "link/tcp_socket.h"
#include "link/tls_settings.h"

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>

class TlsClient {
  public:
    using Note = std::function<void(std::string_view note)>;

    // Reads the trust and the client's certificate and key, before any connection is made.
    // Null, with error set (a TlsError), when one cannot be used.
    static std::unique_ptr<TlsClient> Make(const TlsClientSettings& settings,
                                           std::error_code& error);
    virtual ~TlsClient() = default;

    // TLS on a fresh connection to host (the name or address of the port, which the
    // certificate must be for), within timeout. Null, with error set, when the server is not
    // the one named or does not go along; nothing has been sent then but the handshake, and
    // not even that to a server that speaks first (a TLS server never does).
    std::unique_ptr<ByteStream> Start(TcpSocket socket, const std::string& host,
                                      std::chrono::milliseconds timeout, const Note& note,
                                      std::error_code& error);

  protected:
    // The handshake and the checks of the server's certificate, by the OS's TLS library.
    virtual std::unique_ptr<ByteStream> Handshake(TcpSocket socket, const std::string& host,
                                                  SerialDeadline deadline, const Note& note,
                                                  std::error_code& error) = 0;
};
