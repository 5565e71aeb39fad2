// How long opening a remote port may take. The defaults are the shipped values; tests that wait a
// time-out out give their backend shorter ones.
#pragma once

#include <chrono>

struct RemotePortTimeouts {
    // Long enough for a server across a busy network, short enough that a wrong address is
    // reported while the user still waits for it.
    std::chrono::milliseconds connect{4000};
    // For the server's answer to the options offered on a fresh connection (rfc2217:// only).
    std::chrono::milliseconds negotiation{3000};
    // For the TLS handshake of rfc2217+tls:// and socket+tls://, certificate checks included.
    std::chrono::milliseconds handshake{4000};
};
