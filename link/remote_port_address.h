// Names of ports on a serial server across the network: rfc2217://HOST:PORT and
// socket://HOST:PORT, where HOST is a name, an IPv4 address or a bracketed IPv6 address; with
// +tls after the scheme's name (rfc2217+tls://, socket+tls://) the same inside TLS.
#pragma once

#include <optional>
#include <string>
#include <string_view>

enum class RemotePortKind {
    Rfc2217,   // Telnet with COM-PORT-OPTION: line settings and purges go to the server
    RawSocket, // plain TCP: the server's own line settings apply
};

struct RemotePortAddress {
    RemotePortKind kind = RemotePortKind::RawSocket;
    std::string host;    // without the brackets of an IPv6 address
    std::string service; // the TCP port number, in decimal
    bool tls = false;    // the kind's protocol runs inside TLS
};

// The kind named by the scheme, whether or not the rest is a valid address; none for names of
// local ports.
std::optional<RemotePortKind> RemotePortKindOf(std::string_view name);

inline bool IsRemotePortName(std::string_view name) {
    return RemotePortKindOf(name).has_value();
}

// None when the name has no remote scheme, or no host, or no port number in 1..65535, or a host
// with a control character (NUL included), or brackets other than one pair around an IPv6 address
// (an address with a colon: [127.0.0.1] is refused).
std::optional<RemotePortAddress> ParseRemotePortAddress(std::string_view name);
